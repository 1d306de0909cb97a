// The run's folder as others may have left it, and runs that end early: no
// file outside the folder is written through a planted link, the data files
// change from one run's to the next in one commit, an interrupted run leaves
// neither temporaries nor its lock, and an input that never ends a line
// stops the reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"
#include "support/text_lines.hpp"

extern char** environ;

namespace orm {
namespace {

using orm_test::RunResult;
using orm_test::TempDir;
using orm_test::last_line;

namespace fs = std::filesystem;

const char* const data_files[] = {"output_boundary.plt", "output_model_field.plt", "output_model_field.vtu",
                                  "output_bodies.csv", "output_summary.json"};

void write_model(const TempDir& dir, const ExampleModel& model) {
  dir.write("input.cnd", control_file_text(control_values_for(model)));
  dir.write("input.dat", model_file_text(model));
}

bool left_over(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".part") || name == "ormavel.lock" || name == "ormavel.commit") return true;
  }
  return false;
}

TEST(RunFolder, LinksPlantedInTheFolderAreReplacedNeverFollowed) {
  // Outside the run's folder: a file the links point to, and a name a
  // dangling link points to.
  TempDir outside, dir;
  outside.write("bashrc", "the user's own file\n");
  write_model(dir, couette_model(16, {}));
  fs::create_symlink(outside.path + "/bashrc", dir.path + "/output.dat");
  fs::create_symlink(outside.path + "/bashrc", dir.path + "/output_boundary.plt.part");
  fs::create_symlink(outside.path + "/bashrc", dir.path + "/output_summary.json");
  fs::create_symlink(outside.path + "/created", dir.path + "/ormavel.lock");
  fs::create_symlink(outside.path + "/created", dir.path + "/output_bodies.csv.part");
  const RunResult r = orm_test::run_program_in(dir);
  ASSERT_EQ(r.exit_status, 0) << r.console;
  EXPECT_EQ(outside.read("bashrc"), "the user's own file\n");
  EXPECT_FALSE(outside.exists("created"));
  for (const char* name : {"output.dat", "output_boundary.plt", "output_summary.json", "output_bodies.csv"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path + "/" + name))) << name;
  EXPECT_FALSE(left_over(dir));
}

TEST(RunFolder, ResultsChangeInOneCommit) {
  // An output name that the commit could not take (a folder) stops the run
  // before the solve, and the earlier run's files stay as they were.
  {
    TempDir dir;
    write_model(dir, couette_model(16, {}));
    dir.write("output_boundary.plt", "an earlier run's table\n");
    fs::create_directory(dir.path + "/output_bodies.csv");
    const RunResult r = orm_test::run_program_in(dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(last_line(r.console), " output_bodies.csv: a folder has the name of this output file, which the finished"
                                    " file could not replace; remove or rename the folder");
    EXPECT_EQ(r.console.find("GMRES"), std::string::npos) << "stopped before the solve";
    EXPECT_EQ(dir.read("output_boundary.plt"), "an earlier run's table\n");
    EXPECT_FALSE(left_over(dir));
  }
  // A run killed during its commit left the commit file and some of its
  // files still under their temporary names: the next run completes that
  // commit before anything else (here it then stops at its own input).
  {
    TempDir dir;
    dir.write("input.cnd", "not a control file\n");
    dir.write("output_boundary.plt", "the killed run's table\n");          // renamed already
    dir.write("output_model_field.vtu.part", "the killed run's VTK file\n");
    dir.write("output_model_field.vtu", "an older run's VTK file\n");
    dir.write("output_field_grid.vti", "an older run's grid\n");           // to be removed
    dir.write("ormavel.commit", "ormavel commit\nrename output_boundary.plt\nrename output_model_field.vtu\n"
                                "remove output_field_grid.vti\nend\n");
    const RunResult r = orm_test::run_program_in(dir);
    EXPECT_EQ(r.exit_status, 1) << r.console;
    EXPECT_EQ(dir.read("output_boundary.plt"), "the killed run's table\n");
    EXPECT_EQ(dir.read("output_model_field.vtu"), "the killed run's VTK file\n");
    EXPECT_FALSE(dir.exists("output_field_grid.vti"));
    EXPECT_FALSE(left_over(dir));
  }
}

TEST(RunFolder, InterruptedRunRemovesItsTemporariesAndLockAndSaysSo) {
  for (const int sig : {SIGINT, SIGTERM}) {
    // The run is held reading input.cnd (a pipe kept open and empty) after
    // it has created its temporaries.
    const ExampleModel model = couette_model(16, {});
    TempDir dir;
    dir.write("input.dat", model_file_text(model));
    dir.write("output_boundary.plt", "an earlier run's table\n");
    const std::string fifo = dir.path + "/input.cnd", console = dir.path + ".console";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string exe = ORMAVEL_EXECUTABLE;
    char* const argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(dir.path.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int fd = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((fd < 0 || !dir.exists("output_bodies.csv.part")) && std::chrono::steady_clock::now() < deadline) {
      if (fd < 0) fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);   // once the run reads the pipe
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(dir.exists("output_bodies.csv.part")) << "the run never created its temporaries";
    ASSERT_TRUE(dir.exists("ormavel.lock"));
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    const RunResult text = orm_test::run_command("cat '" + console + "'");
    fs::remove(console);
    EXPECT_EQ(last_line(text.console),
              std::string(" Run interrupted by ") + (sig == SIGINT ? "SIGINT (Ctrl-C)" : "SIGTERM") +
                  ": its results are not written (output.dat shows how far it came), the data files of an earlier"
                  " run are unchanged");
    EXPECT_EQ(dir.read("output_boundary.plt"), "an earlier run's table\n");
    EXPECT_FALSE(left_over(dir));
  }
}

TEST(RunFolder, InputWithoutLineEndsStops) {
  TempDir dir;
  write_model(dir, couette_model(16, {}));
  fs::remove(dir.path + "/input.dat");
  fs::create_symlink("/dev/zero", dir.path + "/input.dat");
  const RunResult r = orm_test::run_program_in(dir);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(last_line(r.console), " input.dat, line 1: a line longer than 8388608 characters; likely cause: not a"
                                  " model file (binary data, or a device such as /dev/zero)");
  EXPECT_FALSE(left_over(dir));
}

}  // namespace
}  // namespace orm
