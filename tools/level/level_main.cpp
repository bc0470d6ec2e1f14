// orvex_level: compiles the text form of a level file into the file, or
// prints a level file back as text.
//   orvex_level compile <source.txt> <file.lvl>
//   orvex_level print <file.lvl>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/level/level_writer.h"

namespace {
int Usage() {
  std::fprintf(stderr, "usage: orvex_level compile <source.txt> <file.lvl>\n       orvex_level print <file.lvl>\n");
  return 2;
}

bool Slurp(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string input;
  if (!Slurp(argv[2], input)) {
    std::fprintf(stderr, "orvex_level: cannot read %s\n", argv[2]);
    return 1;
  }
  level_tool::Level level;
  std::string error;
  if (command == "compile" && argc == 4) {
    if (!level_tool::Parse(input, level, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
      return 1;
    }
    const std::vector<uint8_t> bytes = level_tool::Write(level);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "orvex_level: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (command == "print" && argc == 3) {
    const std::vector<uint8_t> bytes(input.begin(), input.end());
    if (!level_tool::Read(bytes, level, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::cout << level_tool::Print(level);
    return 0;
  }
  return Usage();
}
