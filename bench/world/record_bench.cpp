// The item records of a level read as a level reads them (two texts, the
// data size, the position and the file's size, then the data skipped to its
// end), from a loose file and from the same file stored in an archive: the
// archive is the anchor, and the loose file should cost no more than 1.5
// times as much.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_manager.h"
#include "engine/world/record_reader.h"
#include "tests/engine/files/test_util.h"
#include "tests/support/config_fixture.h"
#include "tools/files/bigfile_writer.h"
#include "tools/files/install_writer.h"

namespace {

constexpr int kRecords = 2000;

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutText(std::vector<uint8_t>& out, const std::string& text) {
  PutLe32(out, uint32_t(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// A record count, then the records with 40 to 100 bytes of data each.
std::vector<uint8_t> Records() {
  std::vector<uint8_t> out;
  PutLe32(out, kRecords);
  for (int i = 0; i < kRecords; ++i) {
    PutText(out, "Item" + std::to_string(i));
    PutText(out, i % 2 ? "ZoneItem" : "SpriteItem");
    const uint32_t size = 40 + uint32_t(i % 61);
    PutLe32(out, size);
    out.insert(out.end(), size, uint8_t(i));
  }
  return out;
}

// A file manager outside developer mode: "Lvl\Loose.lvl" loose and
// "Lvl\Stored.lvl" in an archive, with the same bytes.
struct Files {
  files_test::ScratchDir dir{"bench_records"};
  std::unique_ptr<CFileManager> manager;

  Files() {
    dir.Put("home/config.ini", std::string("[OPTION]\r\nDEVMODE=0\r\n"));
    setenv("ORVEX_HOME", (dir.path() / "home").c_str(), 1);
    testsupport::ReloadCoreConfig();
    const std::vector<uint8_t> records = Records();
    dir.Put("root/CMN/CMN/Lvl/Loose.lvl", records);
    tools::BigFileWriter archive;
    archive.AddFile("Lvl\\Stored.lvl", records, false);
    dir.Put("root/cd1/cmn_cmn.bf", archive.Build());
    tools::InstallTable table;
    table.archives = {{"cmn_cmn.bf", 0, 1}};
    table.files = {{"Lvl\\Stored.lvl", 0, 1}, {"Lvl\\Loose.lvl", 255, 0}};
    dir.Put("root/CMN/CMN/INS/Install.ins", tools::BuildInstallTable(table));
    manager = std::make_unique<CFileManager>();
    manager->SetDataFolder("datas");
    manager->SetRootFolder((dir.path() / "root").c_str());
    manager->SetLanguage(0);
    manager->SetQualityTier(2);
    manager->LoadFileTable("INS\\Install.ins");
  }
  ~Files() {
    manager.reset();
    testsupport::ReleaseCoreConfig();
  }
};

void ReadRecords(benchmark::State& state, const char* name) {
  Files files;
  std::string text;
  for (auto _ : state) {
    int32_t handle = 0;
    if (!files.manager->Open(&handle, name, "rb")) {
      state.SkipWithError("the level file did not open");
      break;
    }
    CRecordReader reader(*files.manager, handle);
    uint32_t count = 0;
    reader.ReadCount(count, 12);
    for (uint32_t i = 0; i < count && !reader.Failed(); ++i) {
      int32_t size = 0;
      reader.ReadText(text);
      reader.ReadText(text);
      reader.ReadInt32(size);
      const int64_t end = reader.Tell() + size;
      if (end > reader.Size() || !reader.SeekTo(end)) reader.MarkFailed();
    }
    if (reader.Failed()) state.SkipWithError("a record was refused");
    files.manager->Close(handle);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

void BM_ItemRecordsFromTheArchive(benchmark::State& state) { ReadRecords(state, "Lvl\\Stored.lvl"); }
void BM_ItemRecordsFromALooseFile(benchmark::State& state) { ReadRecords(state, "Lvl\\Loose.lvl"); }

}  // namespace

BENCHMARK(BM_ItemRecordsFromTheArchive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemRecordsFromALooseFile)->Unit(benchmark::kMicrosecond);
