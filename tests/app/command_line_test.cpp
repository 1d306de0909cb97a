// The command line of the built program: a run folder, --help, --version,
// and one message with exit status 1 for anything else.
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/report_lines.hpp"
#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"

namespace {

using orm_test::RunResult;
using orm_test::TempDir;

// Serves two checks: the files are present where a run took place and absent where none did.
const std::vector<std::string> output_files = {"output.dat", "output_boundary.plt", "output_model_field.plt",
                                               "output_model_field.vtu"};

// Writes the two input files a run reads, with control values that fit the model; 40 elements keep
// the solve short.
void write_small_model(const TempDir& dir) {
  const orm::ExampleModel model = orm::poiseuille_model(40, {});
  dir.write("input.cnd", orm::control_file_text(orm::control_values_for(model)));
  dir.write("input.dat", orm::model_file_text(model));
}

TEST(CommandLine, RunsInTheFolderGivenAsItDoesInTheCurrentOne) {
  // Three separate folders: the one the program starts in, the one named as its argument, and one
  // for an ordinary run to compare with.
  const TempDir here, there, reference;
  write_small_model(there);
  write_small_model(reference);
  const RunResult r = orm_test::run_program_with(here.path, {there.path});
  ASSERT_EQ(r.exit_status, 0) << r.console;
  ASSERT_EQ(orm_test::run_program_in(reference).exit_status, 0);
  // Looking in both folders catches a file written to the starting folder instead of the one
  // given.
  for (const std::string& name : output_files) {
    EXPECT_TRUE(there.exists(name)) << name;
    EXPECT_FALSE(here.exists(name)) << name;
  }
  // These files are compared byte for byte. output.dat is not, because its timing line differs
  // from run to run.
  EXPECT_EQ(there.read("output_boundary.plt"), reference.read("output_boundary.plt"));
  EXPECT_EQ(there.read("output_model_field.vtu"), reference.read("output_model_field.vtu"));
}

TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
  // Left without input files, so both options have to answer without a model.
  const TempDir here;
  const RunResult help = orm_test::run_program_with(here.path, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.console, orm::usage_text());
  // Equality with usage_text alone would also hold for a text that lacks an entry, so the names a
  // user needs are looked up one by one.
  for (const char* item : {"ormavel [DIR]", "input.cnd", "input.dat", "output.dat", "output_boundary.plt",
                           "output_model_field.plt", "output_model_field.vtu", "output_bodies.csv",
                           "output_summary.json", "output_field_grid.vti", "tools/run-example.sh",
                           "tools/build-and-test.sh", "README"})
    EXPECT_NE(help.console.find(item), std::string::npos) << item;

  const RunResult version = orm_test::run_program_with(here.path, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  // The number is written out here, while the banner check below uses program_version; a change of
  // version has to be made in this line too.
  EXPECT_EQ(version.console, "ormavel 1.0.1\n");
  // The banner names the same version.
  EXPECT_NE(orm::banner_lines()[1].find("(V. " + std::string(orm::program_version) + ";"), std::string::npos);
  for (const std::string& name : output_files) EXPECT_FALSE(here.exists(name)) << name;
}

TEST(CommandLine, WrongArgumentsGiveOneMessageAndExitStatusOne) {
  const TempDir here;
  // A valid model lies in the current folder, so a program that ignored the bad argument and ran
  // there would leave output files for the last check to find.
  write_small_model(here);
  struct Case {
    std::vector<std::string> args;
    std::string named;   // the message names this
  };
  // A lone dash counts as an unknown option, not as a folder. An extra argument is refused even
  // after --help, and an empty name gets its own message instead of standing for the current
  // folder.
  const Case cases[] = {
      {{"-x"}, "-x"},
      {{"--frobnicate"}, "--frobnicate"},
      {{"-"}, "unknown option -"},
      {{"a", "b"}, "too many arguments"},
      {{"--help", "extra"}, "too many arguments"},
      {{here.path + "/no-such-folder"}, here.path + "/no-such-folder"},
      {{""}, "folder name is empty"},
  };
  for (const Case& c : cases) {
    // Reads the first argument, so each case needs at least one; the empty name is still an
    // argument.
    SCOPED_TRACE(c.args[0]);
    const RunResult r = orm_test::run_program_with(here.path, c.args);
    EXPECT_EQ(r.exit_status, 1);
    // One newline means exactly one finished line, with no usage text or banner around the
    // message.
    EXPECT_EQ(std::count(r.console.begin(), r.console.end(), '\n'), 1) << r.console;
    EXPECT_NE(r.console.find(c.named), std::string::npos) << r.console;
  }
  // Nothing ran: the model in the current folder was not solved.
  for (const std::string& name : output_files) EXPECT_FALSE(here.exists(name)) << name;
}

}  // namespace
