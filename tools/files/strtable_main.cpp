// orvex_strtable: builds a string table from a text listing.
//   orvex_strtable <out.bin> <listing.txt>
// One entry per line: the key, a tab, the main text, and optionally a tab and
// the second text (a voice file). In texts, \n, \t and \\ stand for a line
// feed, a tab and a backslash. Empty lines and lines starting with # are
// skipped. The bytes are written as they are (the language's code page).
#include "tools/files/strtable_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <out.bin> <listing.txt>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", argv[2]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<tools::StringEntry> entries;
  std::string error;
  if (!tools::ParseStringListing(text, entries, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes = tools::BuildStringTable(entries);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu entries\n", argv[1], entries.size());
  return 0;
}
