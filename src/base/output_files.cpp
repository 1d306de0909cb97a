#include "base/output_files.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/report.hpp"

namespace orm {

namespace {

struct PendingFile {
  std::FILE* stream = nullptr;
  std::string name;   // the file's own name; it is written under name + partial_suffix
};

std::array<PendingFile, 8> pending;
bool cleanup_registered = false;

// At a fatal stop (std::exit) the temporary files that never became results
// are removed; the streams are left to the C library, which closes them.
void remove_pending_files() { discard_data_files(); }

std::string reason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

}  // namespace

void discard_data_files() {
  for (PendingFile& p : pending) {
    if (p.stream == nullptr) continue;
    std::remove((p.name + partial_suffix).c_str());
    p = PendingFile{};
  }
}

std::FILE* open_data_file(const char* name) {
  if (!cleanup_registered) {
    std::atexit(remove_pending_files);
    cleanup_registered = true;
  }
  const std::string temp = std::string(name) + partial_suffix;
  errno = 0;
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (f == nullptr) {
    const int error = errno;
    fatal_stop(std::string(" ") + name + ": cannot create the file " + temp + " (" + reason(error) + ")");
  }
  name_output_stream(f, name);
  for (PendingFile& p : pending) {
    if (p.stream == nullptr) {
      p = PendingFile{f, name};
      return f;
    }
  }
  fatal_stop(std::string(" ") + name + ": too many data files open at once");
}

void commit_data_file(std::FILE* stream) {
  for (PendingFile& p : pending) {
    if (p.stream != stream || stream == nullptr) continue;
    close_output_file(stream);
    const std::string name = p.name, temp = name + partial_suffix;
    p = PendingFile{};
    errno = 0;
    if (std::rename(temp.c_str(), name.c_str()) != 0) {
      const int error = errno;
      fatal_stop(" " + name + ": cannot replace the file with the finished " + temp + " (" + reason(error) + ")");
    }
    return;
  }
}

void commit_data_file_unless_empty(std::FILE* stream) {
  if (stream == nullptr) return;
  if (std::ftell(stream) != 0) {
    commit_data_file(stream);
    return;
  }
  for (PendingFile& p : pending) {
    if (p.stream != stream) continue;
    close_output_file(stream);
    const std::string name = p.name;
    p = PendingFile{};
    std::remove((name + partial_suffix).c_str());
    remove_earlier_data_file(name.c_str());
    return;
  }
}

void remove_earlier_data_file(const char* name) {
  errno = 0;
  if (std::remove(name) != 0 && errno != ENOENT) {
    const int error = errno;
    fatal_stop(std::string(" ") + name + ": cannot remove the file of an earlier run (" + reason(error) + ")");
  }
}

namespace {

// Removes the files `prefix`NNNNNN.vtu of the folder, then the folder; false
// when something else is left in it.
bool remove_step_folder(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return true;
  std::vector<std::string> ours;
  bool others = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const bool mine = name.size() == prefix.size() + 10 && name.starts_with(prefix) && name.ends_with(".vtu") &&
                      name.find_first_not_of("0123456789", prefix.size()) == prefix.size() + 6;
    if (mine)
      ours.push_back(name);
    else
      others = true;
  }
  closedir(dir);
  for (const std::string& name : ours) std::remove((folder + "/" + name).c_str());
  return !others && ::rmdir(folder.c_str()) == 0;
}

}  // namespace

std::string open_data_folder(const char* name) {
  const std::string temp = std::string(name) + partial_suffix;
  remove_step_folder(temp, "step_");
  errno = 0;
  if (::mkdir(temp.c_str(), 0777) != 0) {
    const int error = errno;
    fatal_stop(std::string(" ") + name + ": cannot create the folder " + temp + " (" + reason(error) + ")");
  }
  return temp;
}

void commit_data_folder(const char* name, const char* pattern_prefix) {
  if (!remove_step_folder(name, pattern_prefix))
    fatal_stop(std::string(" ") + name + ": the folder holds files of others; move them, then run again");
  const std::string temp = std::string(name) + partial_suffix;
  errno = 0;
  if (std::rename(temp.c_str(), name) != 0) {
    const int error = errno;
    fatal_stop(std::string(" ") + name + ": cannot replace the folder with the finished " + temp + " (" + reason(error) + ")");
  }
}

void remove_earlier_data_folder(const char* name, const char* pattern_prefix) {
  remove_step_folder(name, pattern_prefix);
}

}  // namespace orm
