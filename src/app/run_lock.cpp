#include "app/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/fatal.hpp"

namespace orm {

namespace {

int lock_fd = -1;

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
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = open(run_lock_name, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
      lock_failed(std::string("cannot create the lock file ") + run_lock_name + " (" + std::strerror(errno) +
                  "); the folder must be writable");
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      if (error == EWOULDBLOCK)
        lock_failed(std::string("another run is using this folder (it holds ") + run_lock_name +
                    "); wait until that run has ended, or run this model in a folder of its own");
      lock_failed(std::string("cannot lock the file ") + run_lock_name + " (" + std::strerror(error) + ")");
    }
    // The lock counts only if the file still has its name: a run that ended
    // between our open and our lock has removed it, and a third run may
    // already hold a new file of that name.
    struct stat held {}, named {};
    if (fstat(fd, &held) == 0 && stat(run_lock_name, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      lock_fd = fd;
      std::atexit(release_run_folder_lock);
      return;
    }
    close(fd);
  }
  lock_failed(std::string("cannot take the lock file ") + run_lock_name + " (it keeps being replaced)");
}

}  // namespace orm
