// Archive directories and entries: the input follows a valid signature, so
// the fuzzer works on the counts, the offsets, the tree and the entry data.
#include "engine/files/bigfile.h"
#include "fuzz/files/fuzz_common.h"

#include <vector>

#include "fuzz/seeds.h"
#include "tools/files/bigfile_writer.h"

// Archives made by our writer, without the signature the target puts first.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  tools::BigFileWriter w;
  w.AddFile("Scp\\Global.scp", std::string("a\r\nb\rc\r\n"), false);
  w.AddFile("Scp/Sub/Deep.txt", std::string(300, 'x') + "end", true);
  w.AddFile("plain.bin", std::string("\x01\x02\x03\x04"), false);
  std::vector<uint8_t> archive = w.Build();
  archive.erase(archive.begin(), archive.begin() + 16);
  AddSeed(seeds, std::move(archive));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kSignature[16] = {'Z', 'o', 'r', 'l', 'B', 'F', ' ', '-', ' ', '2', '.', '0', '2', '.', '0', 0x1A};
  const std::string path = fuzz_files::WriteScratch("dir.bf", kSignature, sizeof kSignature, data, size);
  CBigFile bf;
  if (bf.Init(CBigFile::kLibraryVersion) != 1 || bf.OpenArchive(path.c_str()) != 1) return 0;
  std::vector<std::string> names = bf.ListFiles();
  if (names.size() > 32) names.resize(32);
  std::vector<uint8_t> buf(1000);
  for (const std::string& name : names) {
    for (int32_t mode : {CBigFile::kModeBinary, CBigFile::kModeText}) {
      int32_t h = 0;
      if (bf.Open(name.c_str(), &h, mode) != 1) continue;
      int32_t got = 0, total = 0;
      while (total < (1 << 16) && bf.Read(h, buf.data(), static_cast<int32_t>(buf.size()), &got) == 1 && got > 0)
        total += got;
      bf.Seek(h, 3, 2);
      bf.Read(h, buf.data(), 7, &got);
      bf.Seek(h, 1, 0);
      bf.Read(h, buf.data(), 1, &got);
      bf.Tell(h);
      bf.Close(h);
    }
  }
  return 0;
}
