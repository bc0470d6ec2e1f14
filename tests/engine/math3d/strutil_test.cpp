#include "engine/math3d/strutil.h"

#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StrUtil, PathParts) {
  const struct {
    const char* path;
    const char* name;
    const char* folder;
    const char* noExtension;
    const char* extension;
  } cases[] = {
      {"a/b\\c.txt", "c.txt", "a/b\\", "a/b\\c", "txt"},
      {"dir.old/file", "file", "dir.old/", "dir.old/file", ""},  // the dot is in the folder
      {"dir/", "", "dir/", "dir/", ""},
      {"file", "file", "", "file", ""},
      {"name.", "name.", "", "name", ""},
      {"x.tar.gz", "x.tar.gz", "", "x.tar", "gz"},
      {"Scp\\.hidden", ".hidden", "Scp\\", "Scp\\", "hidden"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    EXPECT_EQ(RemoveExtension(c.path), c.noExtension);
    EXPECT_EQ(GetFileExtension(c.path), c.extension);
  }
}

TEST(StrUtil, JoinAndCase) {
  EXPECT_EQ(JoinPath("", "x"), "x");
  EXPECT_EQ(JoinPath("a\\", "x"), "a\\x");
  EXPECT_EQ(JoinPath("a/", "x"), "a/x");
  EXPECT_EQ(JoinPath("a", "x"), "a/x");
  const std::string mixed = "Scp\\Global.SCP 9";
  EXPECT_EQ(ToUpper(mixed), "SCP\\GLOBAL.SCP 9");
  EXPECT_EQ(ToLower(mixed), "scp\\global.scp 9");
  EXPECT_EQ(mixed, "Scp\\Global.SCP 9");  // the copies leave the argument alone
  std::string s = "aBc\xe9";
  MakeUpper(s);
  EXPECT_EQ(s.substr(0, 3), "ABC");
  MakeLower(s);
  EXPECT_EQ(s.substr(0, 3), "abc");
}

TEST(StrUtil, CaseFollowsTheCodePage) {
  const struct {
    int page;
    const char *small, *capital;
  } cases[] = {
      {1252, "\xE9t\xE9 \xFF", "\xC9T\xC9 \x9F"},  // été ÿ
      {1251, "\xE4\xE0", "\xC4\xC0"},              // да
      {1250, "\xB3\xF3", "\xA3\xD3"},              // łó
  };
  for (const auto& c : cases) {
    win32::SetCodePage(c.page);
    EXPECT_EQ(ToUpper(c.small), c.capital) << c.page;
    EXPECT_EQ(ToLower(c.capital), c.small) << c.page;
  }
  win32::SetCodePage(932);  // lead and trail bytes stay as they are
  EXPECT_EQ(ToUpper("a\x82\xA0"), "A\x82\xA0");
  EXPECT_EQ(ToLower("\x83\x41Z"), "\x83\x41z");  // ア keeps its trail byte
  win32::SetCodePage(1252);
}

TEST(StrUtil, TokensWalkTheSource) {
  using Tokens = std::vector<std::string>;
  auto walk = [](const std::string& source, const std::string& delimiters) {
    Tokens tokens;
    for (auto pos = std::string::size_type{0}; pos != std::string::npos;) {
      auto [token, next] = NextToken(source, delimiters, pos);
      tokens.push_back(token);
      pos = next;
    }
    return tokens;
  };
  EXPECT_EQ(walk("a,,b", ","), (Tokens{"a", "", "b"}));
  EXPECT_EQ(walk("a,", ","), (Tokens{"a"}));  // a final delimiter ends the walk
  EXPECT_EQ(walk("x y;z", " ;"), (Tokens{"x", "y", "z"}));
  EXPECT_EQ(walk("", ","), (Tokens{""}));
  EXPECT_EQ(NextToken("a,,b", ",", 0), std::make_pair(std::string("a"), std::string::size_type{2}));
  EXPECT_EQ(NextToken("a,b", ",", std::string::npos), std::make_pair(std::string(), std::string::npos));
  EXPECT_EQ(NextTokenAt("a,b", 2, ","), std::make_pair(std::string("b"), std::string::npos));
  EXPECT_EQ(NextTokenAt("a,b", 50, ","), std::make_pair(std::string(), std::string::npos));  // past the end
}

}  // namespace
