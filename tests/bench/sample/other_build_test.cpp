#include "bench/sample/other_build.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace other_build_test {

namespace fs = std::filesystem;

using bench::OtherBuildSample;
using bench::SampleBesideProgram;

// The build tree as this build lays it out: its program's path leads to the
// sample its build made.
TEST(OtherBuildSample, FoundBesideTheProgramAsTheBuildLaysItOut) {
  EXPECT_EQ(SampleBesideProgram(ORVEX_PROGRAM), fs::weakly_canonical(ORVEX_SAMPLE_DIR));
}

// A build tree of the same layout elsewhere, reached by a relative path, by
// a link to its program, or with its sample named.
class OtherBuildTree : public ::testing::Test {
 protected:
  void SetUp() override {
    top = fs::weakly_canonical(fs::temp_directory_path()) / ("orvex_other_build_" + std::to_string(getpid()));
    fs::remove_all(top);
    fs::create_directories(top / "build" / "app");
    fs::create_directories(top / "elsewhere");
    std::ofstream(top / "build" / "app" / "orvex") << "program";
    fs::create_symlink(top / "build" / "app" / "orvex", top / "elsewhere" / "orvex");
  }
  void TearDown() override { fs::remove_all(top); }
  fs::path top;
};

TEST_F(OtherBuildTree, TheSampleOfTheProgramsBuildWhicheverWayItIsNamed) {
  const fs::path sample = top / "build" / "sample";
  EXPECT_EQ(SampleBesideProgram(top / "build" / "app" / "orvex"), sample);
  EXPECT_EQ(SampleBesideProgram(fs::relative(top / "build" / "app" / "orvex")), sample);
  EXPECT_EQ(SampleBesideProgram(top / "elsewhere" / "orvex"), sample);
  EXPECT_EQ(OtherBuildSample(top / "elsewhere" / "orvex", nullptr), sample);
  EXPECT_EQ(OtherBuildSample(top / "elsewhere" / "orvex", ""), sample);
  const fs::path named = top / "elsewhere" / "data";
  EXPECT_EQ(OtherBuildSample(top / "elsewhere" / "orvex", named.c_str()), named);
}

}  // namespace other_build_test
