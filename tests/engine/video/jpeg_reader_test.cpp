/*
 * Tests the JPEG reader working on a handle from the video file access layer, which each test
 * opens, wraps in CJpegReader and closes again. ReadHeader buffers up to the read size from the
 * current position and takes the picture's dimensions. Decode then writes into a 24-bit surface of
 * the same size, and a decode failure logs one line starting with "Jpg -". The decoded pixels are
 * also passed through the 24-to-32-bit and 16-bit converters. The reader's raw stream calls are
 * checked on an empty file, on handle 0 and on a file open for writing.
 */
#include "engine/video/jpeg_reader.h"

#include "engine/video/convert.h"
#include "engine/video/video_files.h"
#include "picture_fixture.h"

namespace jpeg_reader_test {
namespace {

using namespace picture_test;

class JpegReader : public PictureTest {};
using Converter = void (*)(const void*, void*, int32_t, int32_t, int32_t);

TEST_F(JpegReader, DecodesColourAndGreyPicturesOfOddSizes) {
  struct Case {
    int32_t w, h, channels;
    Bgr colour;
  } cases[] = {{13, 7, 3, {30, 90, 200}}, {1, 1, 3, {250, 10, 10}}, {17, 33, 1, {77, 77, 77}}};
  // The cases include a 1x1 picture and a one-channel grey picture, which decodes into the same
  // 24-bit surface.
  for (const Case& c : cases) {
    const std::string path = WriteFile("p.jpg", FlatJpeg(c.w, c.h, c.colour, c.channels));
    int32_t handle = 0;
    ASSERT_TRUE(GetVideoFileAccess()->Open(&handle, path.c_str(), "rb"));
    CJpegReader reader(handle);
    // Without SetReadSize, the read size is the whole file.
    EXPECT_EQ(reader.GetReadSize(), std::filesystem::file_size(path));
    reader.ReadHeader();
    ASSERT_EQ(reader.GetWidth(), c.w);
    ASSERT_EQ(reader.GetHeight(), c.h);
    Surface face(c.w, c.h, 24);
    reader.Decode(face.view);
    EXPECT_TRUE(AllNear(face, c.colour)) << c.w << "x" << c.h;
    GetVideoFileAccess()->Close(handle);
  }
  EXPECT_TRUE(Lines().empty());
}

TEST_F(JpegReader, DecodedPicturesReachEveryScreenFormat) {
  // A decoded picture brought into the 32-bit, RGB565 and RGB555 formats
  // keeps its colour within JPEG tolerance plus the format's own steps.
  const int32_t w = 12, h = 6;
  const Bgr colour{40, 130, 220};
  const std::string path = WriteFile("p.jpg", FlatJpeg(w, h, colour));
  int32_t handle = 0;
  ASSERT_TRUE(GetVideoFileAccess()->Open(&handle, path.c_str(), "rb"));
  CJpegReader reader(handle);
  reader.ReadHeader();
  Surface face(w, h, 24);
  reader.Decode(face.view);
  GetVideoFileAccess()->Close(handle);

  std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
  ConvertRgb24ToRgb32(face.bytes.data(), argb.data(), w, h, w);
  for (uint32_t p : argb) {
    // The converter sets the top byte to 0xFF; red sits in bits 16 to 23 and blue in the low byte.
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), colour.r, 6);
    EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), colour.g, 6);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), colour.b, 6);
  }
  struct Case {
    Converter convert;
    int greenBits;
  } cases[] = {{ConvertRgb24ToRgb16Dither, 6}, {ConvertRgb24ToRgb16DitherX4, 5}};
  for (const Case& c : cases) {
    std::vector<uint16_t> words(static_cast<size_t>(w) * h);
    c.convert(face.bytes.data(), words.data(), w, h, w);
    for (uint16_t word : words) {
      // Red sits above green, at bit 11 for RGB565 and at bit 10 for RGB555; each field is shifted
      // back up to 8 bits, e.g. green 130 in six bits is 32, which expands to 128.
      const int r = (word >> (5 + c.greenBits) & 0x1F) << 3;
      const int g = (word >> 5 & ((1 << c.greenBits) - 1)) << (8 - c.greenBits);
      const int b = (word & 0x1F) << 3;
      // The tolerance adds one 8-step for quantisation and dithering to the 6 allowed for JPEG.
      EXPECT_NEAR(r, colour.r, 6 + 8);
      EXPECT_NEAR(g, colour.g, 6 + 8);
      EXPECT_NEAR(b, colour.b, 6 + 8);
    }
  }
}

TEST_F(JpegReader, ReadsExactlyItsSizeFromThePosition) {
  // A picture inside a larger file, as the faces of a cube file are.
  const auto jpg = FlatJpeg(8, 8, {10, 20, 30});
  std::vector<uint8_t> file(50, 0xEE);
  file.insert(file.end(), jpg.begin(), jpg.end());
  file.insert(file.end(), 40, 0xDD);
  const std::string path = WriteFile("inside.bin", file);
  int32_t handle = 0;
  ASSERT_TRUE(GetVideoFileAccess()->Open(&handle, path.c_str(), "rb"));
  CJpegReader reader(handle);
  // With false as the second argument, Seek counts from the start of the file, as the position 50
  // shows.
  reader.Seek(50, false);
  reader.SetReadSize(static_cast<uint32_t>(jpg.size()));
  reader.ReadHeader();
  // The header read consumes exactly the picture's bytes and stops before the 0xDD padding.
  EXPECT_EQ(reader.Tell(), static_cast<int32_t>(50 + jpg.size()));
  EXPECT_EQ(reader.GetWidth(), 8);
  Surface face(8, 8, 24);
  reader.Decode(face.view);
  EXPECT_TRUE(AllNear(face, {10, 20, 30}));
  // A size beyond the end of the file takes what is there and no more.
  reader.Seek(static_cast<int32_t>(file.size()) - 10, false);
  reader.SetReadSize(0xFFFFFFF0u);
  reader.ReadHeader();
  // Only the 10 bytes left in the file are buffered.
  EXPECT_EQ(reader.GetBufferedSize(), 10u);
  GetVideoFileAccess()->Close(handle);
}

TEST_F(JpegReader, DecodeFailuresAreLoggedAndLeaveNoOverrun) {
  const auto jpg = FlatJpeg(16, 16, {100, 100, 100});
  // Cutting at thirty bytes keeps the start of the stream but ends it inside its tables.
  std::vector<uint8_t> damaged(jpg.begin(), jpg.begin() + 30);  // cut in the tables
  struct Case {
    const std::vector<uint8_t>* bytes;
    int32_t w, h, bits;
    bool untouched;
  } cases[] = {
      {&damaged, 16, 16, 24, false},
      {&jpg, 15, 16, 24, true},  // narrower surface than the picture
      {&jpg, 16, 16, 32, true},  // not a face surface
  };
  for (const Case& c : cases) {
    Lines().clear();
    const std::string path = WriteFile("p.jpg", *c.bytes);
    int32_t handle = 0;
    ASSERT_TRUE(GetVideoFileAccess()->Open(&handle, path.c_str(), "rb"));
    CJpegReader reader(handle);
    reader.ReadHeader();
    Surface face(c.w, c.h, c.bits, 0, 0x5A);
    reader.Decode(face.view);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].rfind("Jpg -", 0), 0u) << Lines()[0];
    // A surface of the wrong width or of 32 bits is refused before any pixel is written; the
    // damaged stream's surface is not checked.
    if (c.untouched) {
      for (uint8_t b : face.bytes) ASSERT_EQ(b, 0x5A);
    }
    GetVideoFileAccess()->Close(handle);
  }
  // Decode without a header read is a failure too, not a crash.
  CJpegReader idle(0);
  Surface face(4, 4, 24);
  Lines().clear();
  idle.Decode(face.view);
  EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(JpegReader, StreamOperations) {
  // A 0-byte file: size 0, a header read takes nothing, a 0-byte read works.
  const std::string empty = WriteFile("empty.bin", {});
  int32_t handle = 0;
  ASSERT_TRUE(GetVideoFileAccess()->Open(&handle, empty.c_str(), "rb"));
  {
    CJpegReader reader(handle);
    EXPECT_EQ(reader.GetReadSize(), 0u);
    reader.ReadHeader();
    EXPECT_EQ(reader.GetBufferedSize(), 0u);
    EXPECT_EQ(reader.GetWidth(), 0);
    // A zero-byte read succeeds even with a null pointer, while a one-byte read at the end of the
    // file fails.
    EXPECT_TRUE(reader.Read(nullptr, 0));
    uint8_t byte;
    EXPECT_FALSE(reader.Read(&byte, 1));
    GetVideoFileAccess()->Close(handle);
    // The handle is gone: -1 for the position, 0 for the size.
    EXPECT_EQ(reader.Tell(), -1);
    EXPECT_EQ(reader.GetSize(), 0u);
    EXPECT_FALSE(reader.Read(&byte, 1));
  }
  {
    // On handle 0 every call fails or returns zero, and Seek simply returns.
    CJpegReader none(0);
    uint8_t byte = 1;
    EXPECT_EQ(none.Tell(), 0);
    EXPECT_EQ(none.GetSize(), 0u);
    EXPECT_FALSE(none.Read(&byte, 1));
    EXPECT_FALSE(none.Write(&byte, 1));
    none.Seek(3, true);
  }
  // Writing, seeking back and reading the size of a new file.
  const std::string path = PathOf("out.bin");
  ASSERT_TRUE(GetVideoFileAccess()->Open(&handle, path.c_str(), "wb"));
  {
    CJpegReader writer(handle);
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(writer.Write(data, 6));
    // With true, Seek moves from the current position: 6 - 4 gives 2, where one byte is then
    // overwritten.
    writer.Seek(-4, true);
    EXPECT_EQ(writer.Tell(), 2);
    EXPECT_TRUE(writer.Write(data, 1));
    // The overwrite leaves the size at 6 and moves the position to 3.
    EXPECT_EQ(writer.GetSize(), 6u);
    EXPECT_EQ(writer.Tell(), 3);
    uint8_t nothing;
    // A read into a null buffer fails for a nonzero count, while a zero count succeeds.
    EXPECT_FALSE(writer.Read(nullptr, 1));
    EXPECT_TRUE(writer.Read(&nothing, 0));
  }
  GetVideoFileAccess()->Close(handle);
  // Byte 2 now holds the 1 written after seeking back.
  EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{1, 2, 1, 4, 5, 6}));
}

}  // namespace
}  // namespace jpeg_reader_test
