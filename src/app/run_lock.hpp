#pragma once
// One run at a time in a folder: a run holds an exclusive lock on the file
// run_lock_name in its folder from before it creates any output until it
// ends. A second run started in the same folder meanwhile stops at once, with
// one message naming the holder (the lock file holds its process id, host
// and start time), before it touches a file; the first run is not disturbed.
// The lock file is never opened through a symbolic link.
namespace orm {

inline constexpr const char* run_lock_name = "ormavel.lock";

// Takes the lock of the current folder for the rest of the process, or stops
// the run naming the folder and the remedy. The lock file is removed when
// the process ends (normally or through a fatal stop); the lock itself ends
// with the process however it ends.
void hold_run_folder_lock();

// Removes the lock file and releases the lock now, for a caller that runs
// the program more than once in one process (the Python module); nothing
// when no lock is held.
void release_run_folder_lock();

}  // namespace orm
