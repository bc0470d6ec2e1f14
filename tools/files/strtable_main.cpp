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
#include <string>

namespace {
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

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
  std::vector<tools::StringEntry> entries;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    char* end = nullptr;
    unsigned long key = std::strtoul(line.c_str(), &end, 10);
    if (tab == std::string::npos || end != line.c_str() + tab) {
      std::fprintf(stderr, "%s:%d: expected <key><tab><text>\n", argv[2], number);
      return 1;
    }
    tools::StringEntry e;
    e.key = static_cast<uint32_t>(key);
    std::string rest = line.substr(tab + 1);
    size_t second = rest.find('\t');
    e.main = Unescape(rest.substr(0, second));
    if (second != std::string::npos) e.second = Unescape(rest.substr(second + 1));
    entries.push_back(std::move(e));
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
