// Option and configuration files (the profile-string reader and writer):
// every section and key listed, every value read, then one key written back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#include "platform/win32/win32.h"

namespace {

// The process id keeps fuzzers that run side by side from sharing one file; the path is built once
// per process.
const std::string& Path() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("orvex_fuzz_profile_" + std::to_string(getpid()) + ".ini")).string();
  return path;
}

// The names of a zero-separated list ending with a second zero.
std::vector<std::string> Names(const char* list, DWORD length) {
  // Each name ends at its zero, and the index moves past that zero. For "A\0BC\0\0" with length 5
  // this gives "A", then index 2 and "BC", then index 5, and the loop stops.
  std::vector<std::string> names;
  for (DWORD i = 0; i < length;) {
    const std::string name(list + i);
    names.push_back(name);
    i += static_cast<DWORD>(name.size()) + 1;
  }
  return names;
}

}  // namespace

// Files our writer makes, the configuration our tests start the core with.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  AddSeed(seeds, std::string("[OPTION]\r\nDEVMODE=1\r\nLOC=FR\r\n"));
  AddSeed(seeds, std::string("; comment=1\r\n[Option]\r\nLog = 1 \r\nname=\"  quoted \"\r\n[INSTALL]\r\nPATH=C:\\Game\r\n"));
  // Starts from no file, so the third seed holds only the three keys written below.
  std::remove(Path().c_str());
  WritePrivateProfileStringA("OPTION", "LOG", "1", Path().c_str());
  WritePrivateProfileStringA("OPTION", "VOLUME", "80", Path().c_str());
  WritePrivateProfileStringA("Players", "Alice", "3", Path().c_str());
  // The whole file the writer produced becomes a seed, byte for byte.
  std::ifstream in(Path(), std::ios::binary);
  AddSeed(seeds, std::string(std::istreambuf_iterator<char>(in), {}));
  std::remove(Path().c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Truncation drops the bytes of the previous input before this one is written.
  std::ofstream(Path(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::vector<char> buffer(4096);
  // A null section asks for the list of section names, as in the Win32 API; the count returned
  // leaves out the final zero, so Names stops before it.
  const DWORD sections = GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(), 4096, Path().c_str());
  for (const std::string& section : Names(buffer.data(), sections)) {
    std::vector<char> keys(4096);
    const DWORD length = GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(), 4096, Path().c_str());
    for (const std::string& key : Names(keys.data(), length)) {
      // Values longer than the buffer are cut to fit.
      char value[64];
      GetPrivateProfileStringA(section.c_str(), key.c_str(), "none", value, sizeof value, Path().c_str());
    }
  }
  // Writes a key into whatever file the input made, then reads it back, so the writer's output
  // goes through the reader again.
  WritePrivateProfileStringA("OPTION", "LOG", "0", Path().c_str());
  char value[16];
  GetPrivateProfileStringA("OPTION", "LOG", "", value, sizeof value, Path().c_str());
  // No profile file is left behind after a run that returns.
  std::remove(Path().c_str());
  return 0;
}
