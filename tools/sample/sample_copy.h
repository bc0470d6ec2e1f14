// A copy of the sample as samplegen builds it, for a run that must not touch
// the original: the program's folder and the data root, with the copy's
// configuration naming the copy's data root. The players' folder is left
// out: the program writes it beside the data root when it is played, and a
// copy starts as a fresh installation whatever was played before.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sample {

// Copies <from>/Bin and <from>/Datas into <to> (which may exist); returns the
// copy's program folder, <to>/Bin/Release.
inline std::filesystem::path CopyInstallation(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const char* part : {"Bin", "Datas"})
    fs::copy(from / part, to / part, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path config = to / "Bin" / "Release" / "config.ini";
  std::ifstream in(config, std::ios::binary);
  std::stringstream text;
  for (std::string line; std::getline(in, line);)
    text << (line.rfind("PATH=", 0) == 0 ? "PATH=" + (to / "Datas").string() + "/\r" : line) << "\n";
  in.close();
  std::ofstream(config, std::ios::binary | std::ios::trunc) << text.str();
  return to / "Bin" / "Release";
}

}  // namespace sample
