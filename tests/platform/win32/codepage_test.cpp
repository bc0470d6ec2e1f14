#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Restores the default page whatever a test selected.
class CodePage : public testing::Test {
 protected:
  void TearDown() override { win32::SetCodePage(1252); }
};

TEST_F(CodePage, LanguagesSelectPageAndCharset) {
  struct Case {
    const char* loc;
    int page, charset;
  } cases[] = {
      {"FR", 1252, 0}, {"uk", 1252, 0},  {"US", 1252, 0},  {"GE", 1252, 0},   {"IT", 1252, 0},
      {"SP", 1252, 0}, {"HU", 1250, 238}, {"PL", 1250, 238}, {"CZ", 1250, 238}, {"RU", 1251, 204},
      {"GK", 1253, 161}, {"JP", 932, 128}, {"TW", 950, 136}, {"XX", 0, 0},     {"", 0, 0},
      {"FRA", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32::CodePageFromLanguage(c.loc), c.page) << c.loc;
    EXPECT_EQ(win32::CharsetFromCodePage(win32::CodePageFromLanguage(c.loc)), c.charset) << c.loc;
  }
  EXPECT_EQ(win32::CodePageFromLanguage(nullptr), 0);
  EXPECT_EQ(win32::GetCodePage(), 1252);  // the default
}

TEST_F(CodePage, CaseTablesFollowThePage) {
  struct Case {
    int page;
    unsigned char small, capital;  // a pair that maps both ways
  } pairs[] = {
      {1252, 'a', 'A'},  {1252, 0xE9, 0xC9},  // é É
      {1252, 0xFF, 0x9F},                      // ÿ Ÿ
      {1252, 0x9A, 0x8A},                      // š Š
      {1252, 0x9C, 0x8C},                      // œ Œ
      {1251, 0xE4, 0xC4},                      // д Д
      {1251, 0xB8, 0xA8},                      // ё Ё
      {1250, 0xB3, 0xA3},                      // ł Ł
      {1250, 0xF8, 0xD8},                      // ř Ř
      {1253, 0xE1, 0xC1},                      // α Α
      {1253, 0xDC, 0xA2},                      // ά Ά
      {932, 'q', 'Q'},   {0, 'z', 'Z'},
  };
  for (const Case& c : pairs) {
    win32::SetCodePage(c.page);
    SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(c.small));
    EXPECT_EQ(win32::ToUpperCp(c.small), c.capital);
    EXPECT_EQ(win32::ToLowerCp(c.capital), c.small);
    EXPECT_EQ(win32::ToUpperCp(c.capital), c.capital);
    EXPECT_EQ(win32::ToLowerCp(c.small), c.small);
    EXPECT_EQ(win32::UpperCaseTable()[c.small], c.capital);
    EXPECT_EQ(win32::LowerCaseTable()[c.capital], c.small);
  }
  struct Fixed {
    int page;
    unsigned char byte;  // maps to itself both ways
  } fixed[] = {
      {1252, 0xDF}, {1252, 0xB5}, {1252, 0xD7}, {1252, 0xF7}, {1252, 0x81}, {1252, '1'},
      {1253, 0xC0},  // ΐ has no single capital
      {1251, 0x85},  // …
  };
  for (const Fixed& f : fixed) {
    win32::SetCodePage(f.page);
    EXPECT_EQ(win32::ToUpperCp(f.byte), f.byte) << f.page << " " << int(f.byte);
    EXPECT_EQ(win32::ToLowerCp(f.byte), f.byte) << f.page << " " << int(f.byte);
  }
  // Double-byte pages and an unknown page leave every byte from 0x80 alone.
  for (int page : {932, 950, 0, 437}) {
    win32::SetCodePage(page);
    for (int b = 0x80; b < 0x100; ++b) {
      ASSERT_EQ(win32::ToUpperCp(static_cast<unsigned char>(b)), b) << page;
      ASSERT_EQ(win32::ToLowerCp(static_cast<unsigned char>(b)), b) << page;
    }
  }
  win32::SetCodePage(437);
  EXPECT_EQ(win32::GetCodePage(), 0);
}

TEST_F(CodePage, ConvertsToAndFromUtf8) {
  struct Case {
    int page;
    std::string bytes, utf8;
  } cases[] = {
      {1252, "\xC9t\xE9 \x80", "\xC3\x89t\xC3\xA9 \xE2\x82\xAC"},            // Été €
      {1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},                      // При
      {1250, "\xA3\xF3\x9F", "\xC5\x81\xC3\xB3\xC5\xBA"},                      // Łóź
      {1253, "\xC1\xE2", "\xCE\x91\xCE\xB2"},                                  // Αβ
      {932, "a\x82\xA0" "b", "a\xE3\x81\x82" "b"},                             // あ
      {950, "\xA4\xA4", "\xE4\xB8\xAD"},                                       // 中
  };
  for (const Case& c : cases) {
    win32::SetCodePage(c.page);
    EXPECT_EQ(win32::CodePageToUtf8(c.bytes), c.utf8) << c.page;
    EXPECT_EQ(win32::Utf8ToCodePage(c.utf8), c.bytes) << c.page;
    std::string out;
    EXPECT_TRUE(win32::TryCodePageToUtf8(c.bytes, out));
    EXPECT_EQ(out, c.utf8);
  }
}

TEST_F(CodePage, UnconvertibleTextBecomesQuestionMarks) {
  win32::SetCodePage(1252);
  EXPECT_EQ(win32::CodePageToUtf8(std::string("a\x81z")), "a?z");        // no character
  EXPECT_EQ(win32::Utf8ToCodePage(std::string("\xD0\x94!")), "?!");      // Д is not in 1252
  EXPECT_EQ(win32::Utf8ToCodePage(std::string("\xC3")), "?");            // truncated sequence
  EXPECT_EQ(win32::Utf8ToCodePage(std::string("\xC0\xAF")), "??");       // overlong '/'
  EXPECT_EQ(win32::CodePageToUtf8(static_cast<const char*>(nullptr)), "");
  std::string out = "kept";
  EXPECT_FALSE(win32::TryUtf8ToCodePage("\xD0\x94", out));
  EXPECT_FALSE(win32::TryCodePageToUtf8("\x81", out));
  EXPECT_EQ(out, "kept");

  // A lone lead byte costs one '?' and leaves the next character whole.
  win32::SetCodePage(932);
  EXPECT_EQ(win32::CodePageToUtf8(std::string("\x82")), "?");
  EXPECT_EQ(win32::CodePageToUtf8(std::string("x\x82")), "x?");
  EXPECT_FALSE(win32::TryCodePageToUtf8("x\x82", out));
  EXPECT_EQ(win32::Utf8ToCodePage(std::string("\xC3\xA9\xE3\x81\x82")), "?\x82\xA0");  // é has no JIS form

  unsigned char byte = 0;
  win32::SetCodePage(1251);
  EXPECT_TRUE(win32::CodePageByteFromUnicode(U'\u0414', byte));
  EXPECT_EQ(byte, 0xC4);
  EXPECT_FALSE(win32::CodePageByteFromUnicode(U'\u00E9', byte));
}

}  // namespace
