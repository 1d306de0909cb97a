#include "app/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/fatal.hpp"
#include "base/interruption.hpp"

namespace orm {

namespace {

int lock_fd = -1;

// The interruption handler's part: the name alone (the lock ends with the process).
void remove_lock_file_now() {
  if (lock_fd >= 0) unlink(run_lock_name);
}

std::string current_folder() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) != nullptr) return buf;
  return "the current folder";
}

[[noreturn]] void lock_failed(const std::string& problem) {
  std::string message = " ";
  message += current_folder();
  message += ": ";
  message += problem;
  fatal_stop(message);
}

// The holder's identity, written into the lock once it is held: the
// process, its host and its start (UTC), so that a refused run can name it.
std::string holder_text() {
  char host[256] = "unknown host";
  if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "unknown host");
  host[sizeof host - 1] = '\0';
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char started[40];
  std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return "process " + std::to_string(getpid()) + " on " + host + ", started " + started + "\n";
}

void write_holder(int fd) {
  const std::string text = holder_text();
  // The identity is a courtesy for the message: a failure to store it does
  // not stop the run (the lock itself holds).
  if (ftruncate(fd, 0) == 0) {
    const ssize_t written = pwrite(fd, text.data(), text.size(), 0);
    (void)written;
  }
}

// The holder as its lock file names it (empty when it has not written it yet).
std::string holder_of(int fd) {
  char buf[400];
  const ssize_t got = pread(fd, buf, sizeof buf - 1, 0);
  if (got <= 0) return "";
  std::string text(buf, static_cast<std::size_t>(got));
  const std::size_t nl = text.find('\n');
  if (nl == std::string::npos || !text.starts_with("process ")) return "";
  text.resize(nl);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  return text;
}

}  // namespace

void release_run_folder_lock() {
  if (lock_fd < 0) return;
  // Removed while still locked: a run waiting on this file finds it gone and
  // takes a fresh one (see the identity check below).
  unlink(run_lock_name);
  close(lock_fd);
  lock_fd = -1;
}

void hold_run_folder_lock() {
  add_interruption_cleanup(remove_lock_file_now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Never through a link: a link of the lock's name is removed (a lock
    // file is always a file of its own).
    const int fd = open(run_lock_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ELOOP && unlink(run_lock_name) == 0) continue;
    if (fd < 0)
      lock_failed(std::string("cannot create the lock file ") + run_lock_name + " (" + std::strerror(errno) +
                  "); the folder must be writable");
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      const std::string holder = error == EWOULDBLOCK ? holder_of(fd) : "";
      close(fd);
      if (error == EWOULDBLOCK)
        lock_failed(std::string("another run is using this folder (") + (holder.empty() ? "" : holder + "; ") +
                    "it holds " + run_lock_name +
                    "); wait until that run has ended, or run this model in a folder of its own");
      lock_failed(std::string("cannot lock the file ") + run_lock_name + " (" + std::strerror(error) + ")");
    }
    // The lock counts only if the file still has its name: a run that ended
    // between our open and our lock has removed it, and a third run may
    // already hold a new file of that name.
    struct stat held {}, named {};
    if (fstat(fd, &held) == 0 && lstat(run_lock_name, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      lock_fd = fd;
      write_holder(fd);
      std::atexit(release_run_folder_lock);
      return;
    }
    close(fd);
  }
  lock_failed(std::string("cannot take the lock file ") + run_lock_name + " (it keeps being replaced)");
}

}  // namespace orm
