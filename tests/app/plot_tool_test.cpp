// tools/plot on the outputs of a real run: it reads input.dat and the three
// output files and writes a PNG. Skipped where Debian's python3-matplotlib
// is not installed (tools/install-deps.sh --plot installs it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"

namespace {

TEST(PlotTool, DrawsThePictureOfARun) {
  if (std::system("/usr/bin/python3 -c 'import matplotlib' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-matplotlib is not installed";
  const orm_test::TempDir dir;
  orm::ExampleModel model = orm::channel_model(1, 16, {});
  orm::place_grid_field_points(model, 8, 4);
  dir.write("input.cnd", orm::control_file_text(orm::control_values_for(model)));
  dir.write("input.dat", orm::model_file_text(model));
  ASSERT_EQ(orm_test::run_program_in(dir).exit_status, 0);

  const std::string cmd = "'" ORMAVEL_SOURCE_DIR "/tools/plot' '" + dir.path + "' -o '" + dir.path + "/p.png' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string console;
  char buf[512];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) console.append(buf, got);
  EXPECT_EQ(pclose(p), 0) << console;
  EXPECT_NE(console.find("Picture written: "), std::string::npos) << console;
  EXPECT_EQ(dir.read("p.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
