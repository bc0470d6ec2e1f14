// The packer's PPM and PAM readers and its colour key.
#include <gtest/gtest.h>

#include <string>

#include "tools/sprite/picture_reader.h"

namespace {

// Checks the Netpbm reader and colour key on in-memory pictures. Bytes joins a text header and raw
// samples; accepted P6 and P7 input is checked for size and 0xAARRGGBB pixels, and each malformed
// input must make ReadNetpbm return false.
std::vector<uint8_t> Bytes(const std::string& header, std::vector<uint8_t> samples) {
  std::vector<uint8_t> b(header.begin(), header.end());
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

TEST(SpritePictureReader, ReadsPpmAndPam) {
  tools::SpritePicture p;
  ASSERT_TRUE(tools::ReadNetpbm(Bytes("P6\n# comment\n2 1\n255\n", {1, 2, 3, 4, 5, 6}), p));
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.height, 1);
  // P6 has no alpha, so every pixel comes back opaque.
  EXPECT_EQ(p.argb, (std::vector<uint32_t>{0xFF010203, 0xFF040506}));
  ASSERT_TRUE(tools::ReadNetpbm(
      Bytes("P7\nWIDTH 1\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", {1, 2, 3, 0, 4, 5, 6, 200}),
      p));
  // The fourth PAM sample is alpha: 200 becomes 0xC8.
  EXPECT_EQ(p.argb, (std::vector<uint32_t>{0x00010203, 0xC8040506}));
  tools::ApplyColourKey(p, 0x040506);
  // The pixel whose colour matches the key has its alpha cleared, here from 0xC8 to 0.
  EXPECT_EQ(p.argb[1], 0x00040506u);
}

TEST(SpritePictureReader, RefusesMalformedPictures) {
  const std::vector<std::vector<uint8_t>> bad = {
      Bytes("P6\n2 1\n255\n", {1, 2, 3, 4, 5}),            // short
      Bytes("P6\n2 1\n65535\n", std::vector<uint8_t>(12)),  // 16-bit samples
      Bytes("P5\n1 1\n255\n", {1}),                          // grey
      Bytes("P6\n-1 1\n255\n", {}),
      Bytes("P6\n40000 1\n255\n", {}),
      Bytes("P6\n99999999999 1\n255\n", {}),
      Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n", {1, 2}),
      Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n", {}),  // no end
      Bytes("P6", {}),
      {},
  };
  for (const auto& b : bad) {
    // A fresh picture for each input, so no earlier result carries over; the header is printed on
    // failure.
    tools::SpritePicture p;
    EXPECT_FALSE(tools::ReadNetpbm(b, p)) << std::string(b.begin(), b.end());
  }
}

}  // namespace
