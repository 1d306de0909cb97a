#include "base/output_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.hpp"
#include "base/interruption.hpp"
#include "base/report.hpp"

namespace orm {

namespace {

enum class FileState { writing, finished, finished_empty };

// The names live in fixed buffers so that the interruption handler can
// remove the temporaries with unlink alone. An entry is a data file (its
// stream open until finished), a data folder, or a name that no file of
// this run takes (neither stream nor temporary: it is only removed).
struct PendingFile {
  bool used = false;
  bool folder = false;
  std::FILE* stream = nullptr;
  FileState state = FileState::writing;
  char name[64] = {};   // the file's own name
  char temp[72] = {};   // name + partial_suffix
};

constexpr std::size_t max_pending = 12;
std::array<PendingFile, max_pending> pending;
std::array<std::atomic<bool>, max_pending> temp_exists{};   // the handler's view of `pending`
bool cleanup_registered = false;

std::string reason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

// At a fatal stop (std::exit) or an interruption the temporary files that
// never became results are removed; the streams are left to the C library
// (or the system), which closes them. A temporary folder is not a file for
// unlink: the handler leaves it, and the next run's open empties it.
void remove_temporaries() {
  for (std::size_t i = 0; i < pending.size(); ++i)
    if (temp_exists[i].load()) unlink(pending[i].temp);
}

bool remove_step_folder(const char* folder);

void remove_pending_files() {
  remove_temporaries();
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (pending[i].folder && temp_exists[i].load()) remove_step_folder(pending[i].temp);
    temp_exists[i].store(false);
    pending[i] = PendingFile{};
  }
}

// A name of the commit file: a plain file name of the folder, as the run's
// data files have (a commit file that names anything else is not ours).
bool plain_file_name(const std::string& name) {
  if (name.empty() || name.size() >= sizeof PendingFile{}.name || name[0] == '.') return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
          c == '-'))
      return false;
  return true;
}

bool exists_as_entry(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0;
}

// Removes a name of the folder (a file or a link, never what a link points
// to); true when it is gone.
bool remove_name(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

// The files a data folder holds: step_NNNNNN.vtu.
bool step_file_name(const std::string& name) {
  return name.size() == 15 && name.starts_with("step_") && name.ends_with(".vtu") &&
         name.find_first_not_of("0123456789", 5) == 11;
}

// The first entry of a folder that is not a step file ("" when there is
// none, or no folder); the folder is opened without following a link.
std::string foreign_entry(const char* folder) {
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "";
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return "";
  }
  std::string other;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && !step_file_name(name)) {
      other = name;
      break;
    }
  }
  closedir(dir);
  return other;
}

// Removes the step files of a folder and then the folder when nothing else
// is left in it; a link or file of the name is removed as a name. True when
// the name is free afterwards.
bool remove_step_folder(const char* folder) {
  struct stat st {};
  if (lstat(folder, &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return remove_name(folder);
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  std::vector<std::string> ours;
  while (const dirent* entry = readdir(dir))
    if (step_file_name(entry->d_name)) ours.emplace_back(entry->d_name);
  for (const std::string& name : ours) unlinkat(dirfd(dir), name.c_str(), 0);
  closedir(dir);
  return rmdir(folder) == 0;
}

// Creates `path` for writing without following a link: O_CREAT | O_EXCL
// after a stale file (or link) of the name is removed.
std::FILE* create_fresh(const std::string& path, int& error) {
  error = 0;
  if (!remove_name(path)) {
    error = errno;
    return nullptr;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    error = errno;
    close(fd);
  }
  return f;
}

// One step of a commit, as the commit file writes it: "rename NAME" gives
// NAME.part its name, "remove NAME" removes NAME and NAME.part (a file
// without results), "clear NAME" removes an earlier NAME before the renames
// (the last file of a run, its summary, so that none of an earlier run is
// seen beside new files); "rename-folder NAME" and "remove-folder NAME" do
// the same for a data folder and its step files.
enum class StepKind { rename, remove, clear, rename_folder, remove_folder };
constexpr const char* step_verbs[] = {"rename ", "remove ", "clear ", "rename-folder ", "remove-folder "};
constexpr StepKind step_kinds[] = {StepKind::rename, StepKind::remove, StepKind::clear, StepKind::rename_folder,
                                   StepKind::remove_folder};

struct CommitStep {
  StepKind kind = StepKind::rename;
  std::string name;
};

std::string commit_text(const std::vector<CommitStep>& steps) {
  std::string text = "ormavel commit\n";
  for (const CommitStep& s : steps) text += step_verbs[static_cast<int>(s.kind)] + s.name + "\n";
  return text + "end\n";
}

// Carries out one step; false (with errno) when the system refuses it.
bool carry_out(const CommitStep& s) {
  const std::string temp = s.name + partial_suffix;
  switch (s.kind) {
    case StepKind::rename:
      return !exists_as_entry(temp.c_str()) || std::rename(temp.c_str(), s.name.c_str()) == 0;
    case StepKind::remove:
      return remove_name(s.name) && remove_name(temp);
    case StepKind::clear:
      return !exists_as_entry(temp.c_str()) || remove_name(s.name);
    case StepKind::rename_folder:
      return !exists_as_entry(temp.c_str()) ||
             (remove_step_folder(s.name.c_str()) && std::rename(temp.c_str(), s.name.c_str()) == 0);
    case StepKind::remove_folder:
      // A folder of the name that holds more than steps keeps the rest.
      remove_step_folder(s.name.c_str());
      return remove_step_folder(temp.c_str()) || errno == ENOTEMPTY || errno == EEXIST;
  }
  return false;
}

void write_commit_file(const std::vector<CommitStep>& steps) {
  const std::string temp = std::string(commit_file_name) + partial_suffix;
  int error = 0;
  std::FILE* f = create_fresh(temp, error);
  if (f == nullptr)
    fatal_stop(std::string(" ") + commit_file_name + ": cannot create the file " + temp + " (" + reason(error) +
               "); the data files of an earlier run are unchanged");
  const std::string text = commit_text(steps);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp.c_str(), commit_file_name) != 0) {
    error = errno;
    unlink(temp.c_str());
    fatal_stop(std::string(" ") + commit_file_name + ": write failed (" + reason(error) +
               "); the data files of an earlier run are unchanged");
  }
}

// Removes a step's file or folder, or its temporary.
void remove_entry(const CommitStep& s, bool temporary) {
  const std::string path = temporary ? s.name + partial_suffix : s.name;
  if (s.kind == StepKind::rename_folder || s.kind == StepKind::remove_folder)
    remove_step_folder(path.c_str());
  else
    remove_name(path);
}

// A step refused half-way through the change: the earlier run's files that
// remain would stand beside this run's, so both go, with the temporaries.
[[noreturn]] void commit_failed(const std::vector<CommitStep>& steps, std::size_t failed, int error) {
  const CommitStep& s = steps[failed];
  std::string message = " " + s.name + ": cannot " +
                        (s.kind == StepKind::rename          ? "replace the file with the finished " + s.name + partial_suffix
                         : s.kind == StepKind::rename_folder ? "replace the folder with the finished " + s.name + partial_suffix
                                                             : std::string("remove the file of an earlier run")) +
                        " (" + reason(error) + ")";
  if (failed == 0) {
    for (const CommitStep& t : steps) remove_entry(t, true);
    message += "; the data files of an earlier run are unchanged";
  } else {
    for (const CommitStep& t : steps) {
      remove_entry(t, false);
      remove_entry(t, true);
    }
    message += "; the data files of this run and of the earlier one are removed, so that none of them is mixed";
  }
  unlink(commit_file_name);
  fatal_stop(message);
}

}  // namespace

namespace {

// A free entry of the table for `name`, its names filled in.
PendingFile& pending_entry(const char* name) {
  if (!cleanup_registered) {
    std::atexit(remove_pending_files);
    add_interruption_cleanup(remove_temporaries);
    cleanup_registered = true;
  }
  std::size_t slot = pending.size();
  for (std::size_t i = 0; i < pending.size(); ++i)
    if (!pending[i].used) {
      slot = i;
      break;
    }
  if (slot == pending.size() || !plain_file_name(name))
    fatal_stop(std::string(" ") + name + ": too many data files open at once");
  PendingFile& p = pending[slot];
  p = PendingFile{};
  p.used = true;
  std::strcpy(p.name, name);
  std::strcpy(p.temp, name);
  std::strcat(p.temp, partial_suffix);
  return p;
}

std::size_t slot_of(const PendingFile& p) { return static_cast<std::size_t>(&p - pending.data()); }

}  // namespace

void discard_data_files() { remove_pending_files(); }

std::FILE* open_data_file(const char* name) {
  PendingFile& p = pending_entry(name);
  const std::size_t slot = slot_of(p);
  // A folder of the file's name would be found only when the file takes its
  // name, after the whole solve.
  struct stat st {};
  if (lstat(name, &st) == 0 && S_ISDIR(st.st_mode))
    fatal_stop(std::string(" ") + name + ": a folder has the name of this output file, which the finished file "
                                          "could not replace; remove or rename the folder");
  temp_exists[slot].store(true);
  int error = 0;
  std::FILE* f = create_fresh(p.temp, error);
  if (f == nullptr) {
    temp_exists[slot].store(false);
    fatal_stop(std::string(" ") + name + ": cannot create the file " + p.temp + " (" + reason(error) + ")");
  }
  p.stream = f;
  name_output_stream(f, name);
  return f;
}

void finish_data_file(std::FILE* stream) {
  for (PendingFile& p : pending) {
    if (p.folder) continue;
    if (p.stream != stream || stream == nullptr || p.state != FileState::writing) continue;
    close_output_file(stream);
    p.state = FileState::finished;
    return;
  }
}

void finish_data_file_unless_empty(std::FILE* stream) {
  if (stream == nullptr) return;
  const bool empty = std::ftell(stream) == 0;
  for (PendingFile& p : pending) {
    if (p.folder || p.stream != stream || p.state != FileState::writing) continue;
    close_output_file(stream);
    p.state = empty ? FileState::finished_empty : FileState::finished;
    return;
  }
}

void commit_data_files() {
  // Removals first, then the earlier file of the last finished one (the
  // summary) cleared, then the renames in the order the files were opened.
  std::vector<CommitStep> steps;
  const PendingFile* last = nullptr;
  for (const PendingFile& p : pending) {
    if (!p.used) continue;
    if (p.state != FileState::finished)
      steps.push_back({p.folder ? StepKind::remove_folder : StepKind::remove, p.name});
    else if (!p.folder)
      last = &p;
  }
  if (last != nullptr) steps.push_back({StepKind::clear, last->name});
  for (const PendingFile& p : pending)
    if (p.used && p.state == FileState::finished)
      steps.push_back({p.folder ? StepKind::rename_folder : StepKind::rename, p.name});
  if (steps.empty()) return;
  {
    const InterruptionDeferral deferral;
    // An unfinished file is still open: its stream is closed first (what it
    // holds is dropped).
    for (PendingFile& p : pending)
      if (!p.folder && p.stream != nullptr && p.state == FileState::writing) std::fclose(p.stream);
    write_commit_file(steps);
    for (std::size_t k = 0; k < steps.size(); ++k)
      if (!carry_out(steps[k])) commit_failed(steps, k, errno);
    unlink(commit_file_name);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      temp_exists[i].store(false);
      pending[i] = PendingFile{};
    }
  }
}

void complete_interrupted_commit() {
  const int fd = open(commit_file_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    fatal_stop(std::string(" ") + commit_file_name + ": cannot read the commit file of an earlier run (" +
               reason(errno) + "); remove it");
  }
  std::string text;
  char buf[4096];
  ssize_t got = 0;
  while (text.size() < 65536 && (got = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(got));
  close(fd);
  // Our own list is complete (it takes its name only once written); any
  // other file of that name is left alone.
  std::vector<CommitStep> steps;
  bool ours = text.starts_with("ormavel commit\n") && text.ends_with("\nend\n");
  std::size_t at = std::strlen("ormavel commit\n");
  while (ours && at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (line == "end") break;
    CommitStep s;
    ours = false;
    for (const StepKind kind : step_kinds) {
      const std::string_view verb = step_verbs[static_cast<int>(kind)];
      if (!line.starts_with(verb)) continue;
      s = CommitStep{kind, line.substr(verb.size())};
      ours = plain_file_name(s.name);
    }
    steps.push_back(s);
  }
  if (!ours)
    fatal_stop(std::string(" ") + commit_file_name +
               ": this file is not a commit file of this program; remove it, or run in another folder");
  const InterruptionDeferral deferral;
  for (std::size_t k = 0; k < steps.size(); ++k)
    if (!carry_out(steps[k])) commit_failed(steps, k, errno);
  unlink(commit_file_name);
}

void remove_at_commit(const char* name) {
  PendingFile& p = pending_entry(name);
  p.state = FileState::finished_empty;
}

std::string open_data_folder(const char* name) {
  PendingFile& p = pending_entry(name);
  p.folder = true;
  // The finished folder replaces an earlier run's steps only: a file or a
  // link of the name, or a folder holding anything else, stops the run now
  // rather than after the solve.
  struct stat st {};
  if (lstat(name, &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      fatal_stop(std::string(" ") + name + ": a file or link has the name of this output folder, which the "
                                            "finished folder could not replace; remove or rename it");
    if (const std::string other = foreign_entry(name); !other.empty())
      fatal_stop(std::string(" ") + name + ": the folder holds " + shown_token(other) +
                 ", which is not the step of a run; move it (or the folder), then run again");
  }
  if (!remove_step_folder(p.temp))
    fatal_stop(std::string(" ") + name + ": cannot empty the folder " + p.temp + " of an earlier run (" +
               reason(errno) + "); remove it");
  temp_exists[slot_of(p)].store(true);
  if (mkdir(p.temp, 0755) != 0) {
    const int error = errno;
    temp_exists[slot_of(p)].store(false);
    fatal_stop(std::string(" ") + name + ": cannot create the folder " + p.temp + " (" + reason(error) + ")");
  }
  return p.temp;
}

void finish_data_folder(const char* name) {
  for (PendingFile& p : pending)
    if (p.used && p.folder && std::strcmp(p.name, name) == 0) p.state = FileState::finished;
}

void remove_folder_at_commit(const char* name) {
  PendingFile& p = pending_entry(name);
  p.folder = true;
}

std::FILE* open_folder_data_file(const std::string& folder, const std::string& name) {
  int error = 0;
  std::FILE* f = create_fresh(folder + "/" + name, error);
  if (f == nullptr) fatal_stop(" " + folder + "/" + name + ": cannot create the file (" + reason(error) + ")");
  name_output_stream(f, folder + "/" + name);
  return f;
}

}  // namespace orm
