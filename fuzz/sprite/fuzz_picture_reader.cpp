// The sprite packer's picture reader: binary PPM and PAM.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#include "tools/sprite/picture_reader.h"

namespace {

std::vector<uint8_t> Picture(const std::string& header, size_t samples) {
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (size_t i = 0; i < samples; ++i) bytes.push_back(static_cast<uint8_t>(i * 37));
  return bytes;
}

}  // namespace

// Pictures of each kind the packer takes, as the screenshots and tests write them.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  AddSeed(seeds, Picture("P6\n4 3\n255\n", 4 * 3 * 3));
  AddSeed(seeds, Picture("P6\n# comment\n2 1\n255\n", 6));
  AddSeed(seeds, Picture("P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", 3 * 2 * 4));
  AddSeed(seeds, Picture("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", 2 * 2 * 3));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tools::SpritePicture picture;
  if (tools::ReadNetpbm(std::vector<uint8_t>(data, data + size), picture)) tools::ApplyColourKey(picture, 0x000000);
  return 0;
}
