#include "engine/render/tga.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/blit.h"
#include "tests/support/log_capture.h"

namespace tga_test {

std::vector<std::string>& g_log = LogCapture::Lines();

// A small TGA writer: pixel values are given top row first, each stored in
// `bytes` little-endian bytes.
struct TgaImage {
  uint8_t imageType = 2;
  uint8_t depth = 32;
  int width = 0, height = 0;
  bool topDown = true;
  std::string id;
  uint8_t mapType = 0;
  uint16_t firstEntry = 0;
  uint8_t mapEntrySize = 0;
  std::vector<uint32_t> map;
  std::vector<uint32_t> pixels;

  static void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(value >> (8 * i)));
  }

  std::string Write() const {
    std::string out;
    out.push_back(char(id.size()));
    out.push_back(char(mapType));
    out.push_back(char(imageType));
    Put(out, firstEntry, 2);
    Put(out, uint32_t(map.size()), 2);
    out.push_back(char(mapEntrySize));
    Put(out, 0, 2);
    Put(out, 0, 2);
    Put(out, uint32_t(width), 2);
    Put(out, uint32_t(height), 2);
    out.push_back(char(depth));
    out.push_back(char(topDown ? 0x20 : 0x00));
    out += id;
    for (uint32_t entry : map) Put(out, entry, (mapEntrySize + 7) / 8);
    const int bytes = (depth + 7) / 8;
    std::vector<uint32_t> stored;
    for (int row = 0; row < height; ++row) {
      const int source = topDown ? row : height - 1 - row;
      stored.insert(stored.end(), pixels.begin() + source * width, pixels.begin() + (source + 1) * width);
    }
    if (imageType != 9 && imageType != 10) {
      for (uint32_t p : stored) Put(out, p, bytes);
      return out;
    }
    // Greedy runs, packets crossing row ends.
    for (size_t i = 0; i < stored.size();) {
      size_t run = 1;
      while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) ++run;
      if (run >= 2) {
        out.push_back(char(0x80 | (run - 1)));
        Put(out, stored[i], bytes);
        i += run;
        continue;
      }
      size_t raw = 1;
      while (i + raw < stored.size() && raw < 128 &&
             !(i + raw + 1 < stored.size() && stored[i + raw] == stored[i + raw + 1]))
        ++raw;
      out.push_back(char(raw - 1));
      for (size_t k = 0; k < raw; ++k) Put(out, stored[i + k], bytes);
      i += raw;
    }
    return out;
  }
};

// A stream that cannot seek or tell its size, as an archive entry may be.
class ForwardOnlyBuffer : public std::streambuf {
 public:
  explicit ForwardOnlyBuffer(std::string bytes) : m_bytes(std::move(bytes)) {
    char* begin = m_bytes.data();
    setg(begin, begin, begin + m_bytes.size());
  }

 private:
  std::string m_bytes;
};

uint32_t At(const Halvane::CSurface& surface, int32_t x, int32_t y) {
  return LoadPixel(surface.PixelAddress(x, y), surface.format.GetBitsPerPixel());
}

// Colours as a8r8g8b8 words, and their stored forms.
const std::vector<uint32_t> kColours = {0xFF102030, 0x80FF0000, 0x4000FF00, 0x000000FF, 0xFFFFFFFF,
                                        0xFF000000, 0x7F7F7F7F, 0xC0C08040};
uint32_t As555(uint32_t c) { return ((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F); }
uint32_t From555(uint32_t v) {
  return 0xFF000000 | ((v >> 10) & 0x1F) << 19 | ((v >> 5) & 0x1F) << 11 | (v & 0x1F) << 3;
}

TEST(Tga, StoredFormatsReadBackPixelForPixel) {
  const int width = 5, height = 3;
  // Indices with repeats, so run packets occur and cross row ends.
  const std::vector<uint32_t> indices = {0, 1, 1, 1, 2, 2, 2, 3, 4, 5, 6, 7, 7, 0, 0};
  struct Format {
    const char* name;
    uint8_t type, depth, mapEntrySize;
  } formats[] = {
      {"32-bit true colour", 2, 32, 0}, {"24-bit true colour", 2, 24, 0},      {"16-bit true colour", 2, 16, 0},
      {"15-bit true colour", 2, 15, 0}, {"8-bit, 24-bit map", 1, 8, 24},       {"8-bit, 32-bit map", 1, 8, 32},
      {"8-bit, 16-bit map", 1, 8, 16},  {"16-bit indices, 24-bit map", 1, 16, 24},
  };
  for (const Format& f : formats) {
    for (bool runLength : {false, true}) {
      for (bool topDown : {true, false}) {
        SCOPED_TRACE(testing::Message() << f.name << (runLength ? " RLE" : " raw") << (topDown ? " top-down" : " bottom-up"));
        TgaImage image;
        image.imageType = uint8_t(f.type + (runLength ? 8 : 0));
        image.depth = f.depth;
        image.width = width;
        image.height = height;
        image.topDown = topDown;
        image.id = "fixture";
        std::vector<uint32_t> expected;
        const bool mapped = f.type == 1;
        if (mapped) {
          image.mapType = 1;
          image.mapEntrySize = f.mapEntrySize;
          for (uint32_t c : kColours) {
            image.map.push_back(f.mapEntrySize == 16 ? As555(c) : f.mapEntrySize == 24 ? (c & 0xFFFFFF) : c);
          }
          // Index 0 converts to transparent black, unless the map already
          // has the wanted format and is copied as it is.
          for (uint32_t i : indices) {
            image.pixels.push_back(i);
            const uint32_t c = kColours[i];
            if (i == 0 && f.mapEntrySize != 32) expected.push_back(0);
            else expected.push_back(f.mapEntrySize == 16 ? From555(As555(c)) : f.mapEntrySize == 24 ? (c | 0xFF000000) : c);
          }
        } else {
          for (uint32_t i : indices) {
            const uint32_t c = kColours[i];
            if (f.depth == 32) {
              image.pixels.push_back(c);
              expected.push_back(c);
            } else if (f.depth == 24) {
              image.pixels.push_back(c & 0xFFFFFF);
              expected.push_back(c | 0xFF000000);
            } else {
              image.pixels.push_back(As555(c));
              expected.push_back(From555(As555(c)));
            }
          }
        }
        std::istringstream stream(image.Write());
        CMemorySurface surface;
        LogCapture log;
        ASSERT_TRUE(LoadTga(stream, surface, CPixelFormat::A8R8G8B8));
        EXPECT_TRUE(g_log.empty());
        ASSERT_EQ(surface.width, width);
        ASSERT_EQ(surface.height, height);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) EXPECT_EQ(At(surface, x, y), expected[size_t(y * width + x)]) << x << "," << y;
      }
    }
  }
}

TEST(Tga, RowOrderAndPackets) {
  // 2 x 2, 24 bits, bottom-up: the first stored pixel is the bottom-left one.
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x00};
  std::string bytes(reinterpret_cast<const char*>(header), 18);
  for (int i = 0; i < 12; ++i) bytes.push_back(char(i + 1));
  for (uint8_t descriptor : {uint8_t(0x00), uint8_t(0x20)}) {
    bytes[17] = char(descriptor);
    std::istringstream stream(bytes);
    TgaHeader h;
    ASSERT_TRUE(ReadTgaHeader(stream, h));
    EXPECT_EQ(TgaSourceFormat(h), CPixelFormat(CPixelFormat::R8G8B8));
    CMemorySurface surface(2, 2, TgaSourceFormat(h));
    ASSERT_TRUE(ReadTgaPixels(stream, h, surface));
    const int firstRow = descriptor ? 0 : 1;
    EXPECT_EQ(At(surface, 0, firstRow), 0x030201u);
    EXPECT_EQ(At(surface, 1, 1 - firstRow), 0x0C0B0Au);
  }

  // A run of four crossing a row end, then a raw packet of three cut at the
  // image's end.
  const uint8_t rle[18] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 24, 0x20};
  std::string packets(reinterpret_cast<const char*>(rle), 18);
  packets += std::string("\x83\x11\x22\x33", 4);
  packets += std::string("\x02\x01\x01\x01\x02\x02\x02\x03\x03\x03", 10);
  std::istringstream stream(packets);
  TgaHeader h;
  ASSERT_TRUE(ReadTgaHeader(stream, h));
  CMemorySurface surface(2, 3, TgaSourceFormat(h));
  ASSERT_TRUE(ReadTgaPixels(stream, h, surface));
  EXPECT_EQ(At(surface, 0, 0), 0x332211u);
  EXPECT_EQ(At(surface, 1, 1), 0x332211u);
  EXPECT_EQ(At(surface, 0, 2), 0x010101u);
  EXPECT_EQ(At(surface, 1, 2), 0x020202u);
}

TEST(Tga, HeaderFormats) {
  struct Case {
    uint8_t type, mapType, depth, mapSize;
    const char* source;
    const char* map;
  } cases[] = {
      {1, 1, 8, 24, "p8", "r8g8b8"},       {9, 1, 16, 32, "p16", "a8r8g8b8"}, {1, 1, 15, 15, "p16", "x1r5g5b5"},
      {2, 0, 16, 0, "x1r5g5b5", "unknown"}, {2, 1, 16, 16, "x1r5g5b5", "x1r5g5b5"},  // a map does not make indices
      {10, 1, 15, 8, "x1r5g5b5", "r3g3b2"}, {2, 0, 24, 0, "r8g8b8", "unknown"},   {2, 0, 32, 0, "a8r8g8b8", "unknown"},
      {2, 0, 12, 0, "unknown", "unknown"},
  };
  for (const Case& c : cases) {
    TgaHeader h;
    h.imageType = c.type;
    h.colorMapType = c.mapType;
    h.pixelDepth = c.depth;
    h.colorMapEntrySize = c.mapSize;
    EXPECT_STREQ(TgaSourceFormat(h).GetName(), c.source) << int(c.type) << "/" << int(c.depth);
    EXPECT_STREQ(TgaColorMapFormat(h).GetName(), c.map) << int(c.mapSize);
  }
}

TEST(Tga, CarriedAndOffsetColourMaps) {
  // A true-colour image with a colour map: the map is skipped, not read as
  // pixels.
  TgaImage image;
  image.imageType = 2;
  image.depth = 24;
  image.width = 2;
  image.height = 1;
  image.mapType = 1;
  image.mapEntrySize = 24;
  image.map = {0xAAAAAA, 0xBBBBBB, 0xCCCCCC};
  image.pixels = {0x123456, 0x654321};
  std::istringstream carried(image.Write());
  CMemorySurface surface;
  ASSERT_TRUE(LoadTga(carried, surface, CPixelFormat::X8R8G8B8));
  EXPECT_EQ(At(surface, 0, 0), 0x123456u);
  EXPECT_EQ(At(surface, 1, 0), 0x654321u);

  // A map starting at index 2: its first stored entry is colour 2.
  TgaImage offset;
  offset.imageType = 1;
  offset.depth = 8;
  offset.width = 2;
  offset.height = 1;
  offset.mapType = 1;
  offset.mapEntrySize = 24;
  offset.firstEntry = 2;
  offset.map = {0x111111, 0x222222, 0x333333, 0x444444};
  offset.pixels = {2, 3};
  std::istringstream stream(offset.Write());
  ASSERT_TRUE(LoadTga(stream, surface, CPixelFormat::X8R8G8B8));
  EXPECT_EQ(At(surface, 0, 0), 0x111111u);
  EXPECT_EQ(At(surface, 1, 0), 0x222222u);
}

TEST(Tga, BadFilesFailWithOneLogLine) {
  TgaImage good;
  good.imageType = 10;
  good.depth = 32;
  good.width = 4;
  good.height = 4;
  good.pixels.assign(16, 0x11223344);
  const std::string rle = good.Write();
  good.imageType = 2;
  const std::string raw = good.Write();

  auto header = [](uint8_t type, uint8_t mapType, uint16_t first, uint16_t length, uint8_t mapSize, uint16_t w,
                   uint16_t h, uint8_t depth) {
    std::string out;
    TgaImage::Put(out, 0, 1);
    TgaImage::Put(out, mapType, 1);
    TgaImage::Put(out, type, 1);
    TgaImage::Put(out, first, 2);
    TgaImage::Put(out, length, 2);
    TgaImage::Put(out, mapSize, 1);
    TgaImage::Put(out, 0, 4);
    TgaImage::Put(out, w, 2);
    TgaImage::Put(out, h, 2);
    TgaImage::Put(out, depth, 1);
    TgaImage::Put(out, 0x20, 1);
    return out + std::string(64, '\x01');
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"short header", raw.substr(0, 10)},
      {"truncated raw pixels", raw.substr(0, raw.size() - 1)},
      {"truncated run-length pixels", rle.substr(0, rle.size() - 3)},
      {"run-length data stopping after its header", rle.substr(0, 18)},
      {"map starting past its length", header(1, 1, 5, 3, 24, 2, 2, 8)},
      {"colour-mapped image without a map", header(1, 0, 0, 0, 0, 2, 2, 8)},
      {"unknown map entry size", header(1, 1, 0, 4, 12, 2, 2, 8)},
      {"truncated map", header(1, 1, 0, 200, 24, 2, 2, 8)},
      {"unknown depth", header(2, 0, 0, 0, 0, 2, 2, 12)},
      {"unsupported image type", header(3, 0, 0, 0, 0, 2, 2, 8)},
      {"true-colour 8-bit image", header(2, 0, 0, 0, 0, 2, 2, 8)},
      {"colour-mapped 24-bit image", header(1, 1, 0, 2, 24, 2, 2, 24)},
      {"huge image", header(2, 0, 0, 0, 0, 65535, 65535, 32)},
      {"empty image", header(2, 0, 0, 0, 0, 0, 7, 32)},
  };
  for (const Case& c : cases) {
    for (bool seekable : {true, false}) {
      LogCapture log;
      std::istringstream seekableStream(c.bytes);
      ForwardOnlyBuffer buffer(c.bytes);
      std::istream forwardOnly(&buffer);
      std::istream& stream = seekable ? static_cast<std::istream&>(seekableStream) : forwardOnly;
      CMemorySurface surface;
      EXPECT_FALSE(LoadTga(stream, surface, CPixelFormat::A8R8G8B8)) << c.what;
      ASSERT_EQ(g_log.size(), 1u) << c.what << (seekable ? "" : ", forward-only");
      EXPECT_EQ(g_log[0].rfind("Erreur( TGA \\ ", 0), 0u) << g_log[0];
    }
  }
  // Forward-only streams load good files as well.
  ForwardOnlyBuffer buffer(rle);
  std::istream forwardOnly(&buffer);
  CMemorySurface surface;
  EXPECT_TRUE(LoadTga(forwardOnly, surface, CPixelFormat::A8R8G8B8));
  EXPECT_EQ(At(surface, 3, 3), 0x11223344u);

  // The reader's own checks: a surface too small or of another pixel size.
  LogCapture log;
  std::istringstream stream(raw);
  TgaHeader h;
  ASSERT_TRUE(ReadTgaHeader(stream, h));
  CMemorySurface small(3, 4, CPixelFormat::A8R8G8B8), other(4, 4, CPixelFormat::R5G6B5);
  EXPECT_FALSE(ReadTgaPixels(stream, h, small));
  EXPECT_FALSE(ReadTgaPixels(stream, h, other));
  EXPECT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0], "Erreur( TGA \\ ReadTgaPixels ) : surface incompatible (4 x 4, 32 bits) !");
}

}  // namespace tga_test
