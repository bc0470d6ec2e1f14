#include "platform/win32/msgbox.h"
#include "platform/win32/path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PathResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("path_" + std::to_string(getpid()));
    fs::create_directories(root_ / "Datas" / "Scp");
    std::ofstream(root_ / "Datas" / "Scp" / "Global.scp") << "x";
    setenv("ORVEX_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    for (char c : {'D', 'E'}) win32::SetDriveRoot(c, nullptr);
    unsetenv("ORVEX_HOME");
    fs::remove_all(root_);
  }
  std::string Under(const std::string& rel) { return (root_ / rel).string(); }
  fs::path root_;
};

TEST_F(PathResolution, SeparatorsCaseAndDots) {
  const std::string base = root_.string();
  struct Case {
    std::string in, out;
  } cases[] = {
      {base + "\\datas\\SCP\\global.SCP", Under("Datas/Scp/Global.scp")},
      {base + "/DATAS/scp/GLOBAL.scp", Under("Datas/Scp/Global.scp")},
      {base + "\\x\\..\\Datas\\.\\Scp\\\\Global.scp", Under("Datas/Scp/Global.scp")},
      // A name found nowhere keeps its spelling, under the folders that exist.
      {base + "\\datas\\scp\\New.TXT", Under("Datas/Scp/New.TXT")},
      {base + "\\datas\\NewDir\\sub\\f", Under("Datas/NewDir/sub/f")},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::ResolvePath(c.in.c_str()), c.out) << c.in;
  EXPECT_EQ(win32::ResolvePath("\\..\\tmp"), "/tmp");
  EXPECT_EQ(win32::ResolvePath(nullptr), "");
}

TEST_F(PathResolution, CachedListingIsRescannedOnMiss) {
  const std::string base = root_.string();
  EXPECT_EQ(win32::ResolvePath((base + "\\datas\\scp\\global.scp").c_str()), Under("Datas/Scp/Global.scp"));
  std::ofstream(root_ / "Datas" / "Scp" / "Later.Scp") << "y";
  EXPECT_EQ(win32::ResolvePath((base + "\\datas\\scp\\LATER.SCP").c_str()), Under("Datas/Scp/Later.Scp"));
  fs::remove(root_ / "Datas" / "Scp" / "Later.Scp");
  std::ofstream(root_ / "Datas" / "Scp" / "later.scp") << "z";
  EXPECT_EQ(win32::ResolvePath((base + "\\datas\\scp\\LATER.SCP").c_str()), Under("Datas/Scp/later.scp"));
}

TEST_F(PathResolution, DriveRootsComeFromSettings) {
  EXPECT_EQ(win32::ResolvePath("D:\\datas\\scp\\global.scp"), "");  // unmapped letter
  win32::SetDriveRoot('d', root_.c_str());
  EXPECT_EQ(win32::ResolvePath("D:\\datas\\scp\\global.scp"), Under("Datas/Scp/Global.scp"));
  std::ofstream(root_ / "config.ini") << "[Drives]\r\ne=" << root_.string() << "/Datas\r\n";
  EXPECT_EQ(win32::ResolvePath("e:\\SCP\\Global.scp"), Under("Datas/Scp/Global.scp"));
}

TEST_F(PathResolution, CodePageNamesMatchTheirUtf8Spelling) {
  std::ofstream(root_ / "D\xC3\xA9" "cor.txt") << "x";  // "Décor.txt" in UTF-8
  std::ofstream(root_ / "\xD0\xB4.txt") << "x";        // Cyrillic small de
  std::filesystem::create_directory(root_ / "\xC3\xA9t\xC3\xA9");  // "été" in UTF-8
  std::ofstream(root_ / "\xC3\xA9t\xC3\xA9" / "x.txt") << "x";
  std::ofstream(root_ / "\xC5\x81\xC3\xB3" "d\xC5\xBA") << "x";  // "Łódź" in UTF-8
  std::ofstream(root_ / "\xC0" "b.txt") << "x";  // "Àb.txt" as raw 1252 bytes
  const std::string base = root_.string() + "\\";
  struct Case {
    unsigned codePage;
    std::string in, out;
  } cases[] = {
      {1252, "d\xC9" "cor.TXT", "D\xC3\xA9" "cor.txt"},  // É in code page 1252
      {1252, "d\xE9" "cor.txt", "D\xC3\xA9" "cor.txt"},
      {1252, "\xE9t\xE9.txt", "\xC3\xA9t\xC3\xA9.txt"},  // a new name is spelt in UTF-8
      {1251, "\xC4.txt", "\xD0\xB4.txt"},                // Д in code page 1251
      {1252, "\xC9T\xC9\\X.TXT", "\xC3\xA9t\xC3\xA9/x.txt"},  // "ÉTÉ" finds "été"
      {1250, "\xB3\xD3" "D\x9F", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},  // "łÓDź" in 1250
      {1252, "\xE0" "B.TXT", "\xC0" "b.txt"},             // raw code-page bytes on disk
  };
  for (const Case& c : cases) {
    win32::SetPathCodePage(c.codePage);
    EXPECT_EQ(win32::ResolvePath((base + c.in).c_str()), Under(c.out)) << c.in;
  }
  win32::SetPathCodePage(1252);
}

TEST(MessageBox, HeadlessAnswerIsTheCloseButton) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "text", "WARNING...", MB_OK | MB_ICONWARNING), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "again?", "Lost", MB_RETRYCANCEL), IDCANCEL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING...: text\nLost: again?\n");
}

}  // namespace
