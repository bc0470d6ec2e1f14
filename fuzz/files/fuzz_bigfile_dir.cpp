// Archive directories and entries: the input follows a valid signature, so
// the fuzzer works on the counts, the offsets, the tree and the entry data.
#include "engine/files/bigfile.h"
#include "fuzz/files/fuzz_common.h"

#include <vector>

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
