// orvex_samplegen: builds the bundled sample's data folder from its sources.
//   orvex_samplegen <sources> <out>
// The layout of an installation: the program's folder <out>/Bin/Release
// with its "config.ini", the data root <out>/Datas, and the players'
// profiles in <out>/Users beside it. Every file under <sources>/data goes
// into the data root's archive "cd1\cmn_cmn.bf" under its relative path
// (backslashes): string listings (Txt\*.txt) are compiled into string tables
// (Txt\*.bin), level sources (Lvl\*.txt, the text form of tools/level) into
// level files (Lvl\*.lvl), everything else is taken as it is. The pictures drawn by code
// join them; movies lie beside the archive as files of their own under
// "CMN\CMN". The install table "CMN\CMN\INS\Install.ins" names the archive
// and every file in it, and "config.ini" names the data root.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/files/bigfile_writer.h"
#include "tools/files/install_writer.h"
#include "tools/files/strtable_writer.h"
#include "tools/level/level_writer.h"
#include "tools/scene3d/db_writer.h"
#include "tools/sample/movie.h"
#include "tools/sample/pictures.h"
#include "tools/sample/room3d_art.h"
#include "tools/sample/sounds.h"

namespace fs = std::filesystem;

namespace {

// The house's scene database: where each room stands and the camera views
// that scripts may name (the hall's door, the study's door back).
std::vector<uint8_t> HouseDatabase() {
  tools::CDbContent content;
  const float kQuarter = 1.5707964f;
  for (const auto& [name, x] : {std::pair{"Hall", 0.0f}, std::pair{"Study", 0.0f}}) {
    CNodeRecord node;
    node.name = name;
    node.position = C3DVector(x, 0.0f, name[0] == 'S' ? 400.0f : 0.0f);
    content.nodes.emplace_back(name, node);
  }
  // The frame a panorama's camera stands at when a script turns it to a
  // named view: scenes not named "Warp_<n>" all use the first, "warp000".
  CNodeRecord warp;
  warp.name = "warp000";
  content.nodes.emplace_back(warp.name, warp);
  CCameraRecord hall = tools::CameraRecord("HallDoor", C3DVector(0.0f, 0.0f, 0.0f), 1.3264503f, 1.0f, 10000.0f);
  CCameraRecord study = tools::CameraRecord("StudyDoor", C3DVector(0.0f, 0.0f, 400.0f), 1.3264503f, 1.0f, 10000.0f);
  study.rotation = CQuaternion(C3DVector(0.0f, 1.0f, 0.0f), -kQuarter);  // looking west
  content.cameras.emplace_back(hall.name, hall);
  content.cameras.emplace_back(study.name, study);
  return tools::WriteDbFile(content, 18, 18);
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

std::string EngineName(const fs::path& relative) {
  std::string name = relative.generic_string();
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <sources> <out>\n", argv[0]);
    return 2;
  }
  const fs::path sources = fs::path(argv[1]) / "data";
  const fs::path out = fs::absolute(argv[2]);
  const fs::path data = out / "Datas";
  const fs::path program = out / "Bin" / "Release";
  std::map<std::string, std::vector<uint8_t>> files;  // by engine name

  std::error_code walk;
  for (fs::recursive_directory_iterator it(sources, walk), end; it != end; it.increment(walk)) {
    if (walk) break;
    if (!it->is_regular_file()) continue;
    const fs::path relative = fs::relative(it->path(), sources);
    std::vector<uint8_t> bytes = ReadAll(it->path());
    if (relative.extension() == ".txt" && relative.begin()->string() == "Txt") {
      std::vector<tools::StringEntry> entries;
      std::string error;
      if (!tools::ParseStringListing(std::string(bytes.begin(), bytes.end()), entries, error)) {
        std::fprintf(stderr, "%s: %s\n", it->path().c_str(), error.c_str());
        return 1;
      }
      fs::path table = relative;
      table.replace_extension(".bin");
      files[EngineName(table)] = tools::BuildStringTable(entries);
      if (!sample::AddVoices(entries, files, error)) {
        std::fprintf(stderr, "%s: %s\n", it->path().c_str(), error.c_str());
        return 1;
      }
    } else if (relative.extension() == ".txt" && relative.begin()->string() == "Lvl") {
      level_tool::Level level;
      std::string error;
      if (!level_tool::Parse(std::string(bytes.begin(), bytes.end()), level, error)) {
        std::fprintf(stderr, "%s: %s\n", it->path().c_str(), error.c_str());
        return 1;
      }
      fs::path file = relative;
      file.replace_extension(".lvl");
      files[EngineName(file)] = level_tool::Write(level);
    } else {
      files[EngineName(relative)] = std::move(bytes);
    }
  }
  if (walk) {
    std::fprintf(stderr, "%s: %s\n", sources.c_str(), walk.message().c_str());
    return 1;
  }
  for (auto& [name, bytes] : sample::DrawPictures()) files[name] = std::move(bytes);
  files["db\\Ground.db"] = HouseDatabase();
  sample::AddRoom3D(files);
  // Movies are played from files of their own, beside the archive.
  std::map<std::string, std::vector<uint8_t>> loose;
  if (std::string error; !sample::AddCinematic(loose, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  tools::BigFileWriter archive;
  tools::InstallTable table;
  table.hasVersion = true;
  table.major = 1;
  table.archives.push_back({"cmn_cmn.bf", 0, 1});
  for (const auto& [name, bytes] : files) {
    archive.AddFile(name, bytes, true);
    table.files.push_back({name, 0, 1});
  }
  for (const auto& [name, bytes] : loose) {
    fs::path file = data / "CMN" / "CMN";
    for (size_t at = 0; at <= name.size();) {
      const size_t end = std::min(name.find('\\', at), name.size());
      file /= name.substr(at, end - at);
      at = end + 1;
    }
    if (!WriteAll(file, std::string(bytes.begin(), bytes.end()))) {
      std::fprintf(stderr, "%s: cannot write\n", file.c_str());
      return 1;
    }
    table.files.push_back({name, 255, 0});
  }
  fs::create_directories(data / "cd1");
  if (!archive.WriteTo((data / "cd1" / "cmn_cmn.bf").string())) {
    std::fprintf(stderr, "%s: cannot write the archive\n", out.c_str());
    return 1;
  }
  std::string root = data.string();
  if (root.back() != '/') root += '/';
  const bool written =
      WriteAll(data / "CMN" / "CMN" / "INS" / "Install.ins", tools::BuildInstallTable(table)) &&
      WriteAll(program / "config.ini",
               "[OPTION]\r\nLOG=1\r\nLOC=UK\r\ndataset=0\r\nbFullScreen=0\r\nbScreenResolution=2\r\n"
               "bUseHardware=1\r\nbUse32BitsScreen=1\r\n[INSTALL]\r\nPATH=" +
                   root + "\r\nLANGUAGE=UK\r\n");
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the install table or the configuration\n", out.c_str());
    return 1;
  }
  std::printf("sample: %zu files in %s\n", files.size(), out.c_str());
  return 0;
}
