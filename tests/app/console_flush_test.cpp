// Console lines reach a pipe as they are written, not when the run ends: the
// run is held (its VTK file is a FIFO nobody reads, so the program blocks
// writing it after the solve) while the solver's log must already be
// readable from its standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/run_in_dir.hpp"
#include "support/text_lines.hpp"

namespace {

using orm_test::read_file;

TEST(ConsoleFlush, LinesArriveWhileTheRunIsStillGoing) {
  const std::string example = std::string(ORMAVEL_SOURCE_DIR) + "/examples/cylinder/";
  orm_test::TempDir dir;
  dir.write("input.cnd", read_file(example + "input.cnd"));
  dir.write("input.dat", read_file(example + "input.dat"));
  const std::string fifo = dir.path + "/output_model_field.vtu";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Our end of the FIFO, open so the program's open for writing succeeds;
  // never read, so the program blocks once the pipe's buffer is full.
  const int hold = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(hold, 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    close(out[0]);
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    execl(ORMAVEL_EXECUTABLE, ORMAVEL_EXECUTABLE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string console;
  bool seen = false;
  for (int waited = 0; !seen && waited < 120;) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) {
      ++waited;
      continue;
    }
    char buf[4096];
    const ssize_t got = read(out[0], buf, sizeof buf);
    if (got <= 0) break;
    console.append(buf, static_cast<std::size_t>(got));
    seen = console.find(" Error indicator from GMRES:") != std::string::npos;
  }
  // The program is still held at the VTK file: nothing forced its buffers out.
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
  EXPECT_TRUE(seen) << console;
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  close(out[0]);
  close(hold);
}

}  // namespace
