#include "platform/win32/splitpath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SplitPath, WindowsParts) {
  const struct {
    const char* path;
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
  } cases[] = {
      {"C:\\Games\\Data\\Anim.spr", "C:", "\\Games\\Data\\", "Anim", ".spr"},
      {"/opt/orvex/orvex", "", "/opt/orvex/", "orvex", ""},
      {"Scp\\mixed/sep.tar.gz", "", "Scp\\mixed/", "sep.tar", ".gz"},
      {"dir.old\\file", "", "dir.old\\", "file", ""},  // a dot in the folder is no extension
      {"name.", "", "", "name", "."},
      {".hidden", "", "", "", ".hidden"},
      {"D:", "D:", "", "", ""},
      {"folder/", "", "folder/", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(fname, c.fname);
    EXPECT_STREQ(ext, c.ext);
    // Put back together, the parts give the path again.
    char path[_MAX_PATH];
    _makepath(path, drive, dir, fname, ext);
    EXPECT_STREQ(path, c.path);
  }
  // Null outputs are skipped.
  char fname[_MAX_FNAME];
  _splitpath("a\\b.c", nullptr, nullptr, fname, nullptr);
  EXPECT_STREQ(fname, "b");
}

TEST(SplitPath, MakepathAddsSeparatorsAndCutsLongParts) {
  char path[_MAX_PATH];
  _makepath(path, "C", "Datas", "Game", "bin");
  EXPECT_STREQ(path, "C:Datas\\Game.bin");
  _makepath(path, nullptr, "Datas/", "Game", nullptr);
  EXPECT_STREQ(path, "Datas/Game");

  const std::string longName(400, 'n');
  _makepath(path, nullptr, "d\\", longName.c_str(), ".x");
  EXPECT_EQ(std::string(path), "d\\" + std::string(_MAX_PATH - 3, 'n'));

  char dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
  const std::string longPath = std::string(300, 'd') + "\\" + longName + "." + std::string(300, 'e');
  _splitpath(longPath.c_str(), nullptr, dir, fname, ext);
  EXPECT_EQ(std::string(dir), std::string(_MAX_DIR - 1, 'd'));
  EXPECT_EQ(std::string(fname), std::string(_MAX_FNAME - 1, 'n'));
  EXPECT_EQ(std::string(ext), "." + std::string(_MAX_EXT - 2, 'e'));
}

}  // namespace
