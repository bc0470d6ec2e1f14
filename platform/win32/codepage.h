// The game's code page: the 8-bit character set of its texts, names and
// keys, chosen once from the language, and the locale case mapping that goes
// with it.
//
// The upper/lower tables are built from the code page's characters and their
// Unicode case for the single-byte pages (1250, 1251, 1252, 1253); ASCII
// letters always map. Bytes from 0x80 stay as they are for 932, 950 and an
// unknown page, where they are lead and trail bytes or nothing at all.
#pragma once

#include <string>

namespace win32 {

// Selects the code page (1252 until set). An unknown number keeps only the
// ASCII case mapping and converts as 1252; GetCodePage then answers 0.
void SetCodePage(int codePage);
int GetCodePage();

// The code page for a language code ("FR", "RU", "JP" …, any case); 0 for a
// null or unknown code.
int CodePageFromLanguage(const char* loc);
// The GDI character set of a code page (0 for 1252 and unknown pages).
int CharsetFromCodePage(int codePage);

// Byte-wise case mapping in the selected code page.
unsigned char ToUpperCp(unsigned char c);
unsigned char ToLowerCp(unsigned char c);
// The 256-byte tables behind them, for code that maps many bytes.
const unsigned char* UpperCaseTable();
const unsigned char* LowerCaseTable();

// Whether a byte starts a double-byte character (932 and 950 only).
bool IsLeadByteCp(unsigned char c);
// Case changes of a whole text: like the tables, but the second byte of a
// double-byte character is left alone even when it looks like a letter.
void MakeUpperCp(std::string& text);
void MakeLowerCp(std::string& text);

// Texts between the code page and UTF-8. A byte or character without a
// counterpart becomes '?'; a double-byte character is never split.
std::string CodePageToUtf8(const std::string& text);
std::string Utf8ToCodePage(const std::string& text);
std::string CodePageToUtf8(const char* text);
std::string Utf8ToCodePage(const char* text);
// Strict forms: false, and out untouched, when something does not convert.
bool TryCodePageToUtf8(const std::string& text, std::string& out);
bool TryUtf8ToCodePage(const std::string& text, std::string& out);

// The code-page byte of a Unicode character; false when the page has none
// as a single byte.
bool CodePageByteFromUnicode(char32_t c, unsigned char& out);

}  // namespace win32
