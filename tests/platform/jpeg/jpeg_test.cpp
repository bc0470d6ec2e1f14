#include "platform/jpeg/jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A picture with four flat quarters (blue-green-red bytes), so JPEG keeps
// the colours well away from the edges.
struct Quarter {
  uint8_t b, g, r;
};
constexpr Quarter kQuarters[4] = {{200, 30, 40}, {20, 220, 60}, {10, 40, 230}, {128, 128, 128}};

std::vector<uint8_t> QuarterPicture(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Quarter& q = kQuarters[(y >= h / 2) * 2 + (x >= w / 2)];
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = q.b, p[1] = q.g, p[2] = q.r;
    }
  return px;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& px, int w, int h, int channels) {
  std::vector<uint8_t> jpg;
  EXPECT_TRUE(JpegLib_Encode(px.data(), w, h, channels, 95, jpg));
  return jpg;
}

JpegLibProperties Record(const std::vector<uint8_t>& jpg) {
  JpegLibProperties p;
  EXPECT_EQ(JpegLib_Init(&p), JPEGLIB_OK);
  p.jpgBytes = jpg.data();
  p.jpgSizeBytes = static_cast<uint32_t>(jpg.size());
  return p;
}

int32_t Decode(JpegLibProperties& p, std::vector<uint8_t>& out, int w, int h, int color, int pad = 0,
               int channels = 3) {
  p.dibBytes = out.data();
  p.dibWidth = w;
  p.dibHeight = h;
  p.dibChannels = channels;
  p.dibColor = color;
  p.dibPadBytes = pad;
  return JpegLib_Read(&p, JPEGLIB_READ_IMAGE_BUFFER);
}

TEST(JpegLib, ReadsParametersOfColourAndGreyPicturesOfOddSizes) {
  struct Case {
    int w, h, channels;
  } cases[] = {{13, 7, 3}, {1, 1, 3}, {33, 17, 1}, {2, 65, 1}};
  for (const Case& c : cases) {
    const auto jpg = Encode(std::vector<uint8_t>(static_cast<size_t>(c.w) * c.h * c.channels, 90), c.w,
                            c.h, c.channels);
    JpegLibProperties p = Record(jpg);
    ASSERT_EQ(JpegLib_Read(&p, JPEGLIB_READ_PARAMS_BUFFER), JPEGLIB_OK);
    EXPECT_EQ(p.jpgWidth, c.w);
    EXPECT_EQ(p.jpgHeight, c.h);
    EXPECT_EQ(p.jpgChannels, c.channels);
    EXPECT_EQ(JpegLib_Free(&p), JPEGLIB_OK);
  }
}

TEST(JpegLib, DecodesTopRowFirstInTheAskedChannelOrder) {
  const int w = 37, h = 21;  // odd sizes: partial blocks on both edges
  const auto jpg = Encode(QuarterPicture(w, h), w, h, 3);
  for (int color : {JPEGLIB_COLOR_BGR, JPEGLIB_COLOR_RGB}) {
    JpegLibProperties p = Record(jpg);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    ASSERT_EQ(Decode(p, out, w, h, color), JPEGLIB_OK);
    // Sample the middle of each quarter.
    const int xs[2] = {w / 4, 3 * w / 4}, ys[2] = {h / 4, 3 * h / 4};
    for (int qy = 0; qy < 2; ++qy)
      for (int qx = 0; qx < 2; ++qx) {
        const Quarter& q = kQuarters[qy * 2 + qx];
        const uint8_t* px = &out[(static_cast<size_t>(ys[qy]) * w + xs[qx]) * 3];
        const int want[3] = {color == JPEGLIB_COLOR_BGR ? q.b : q.r, q.g, color == JPEGLIB_COLOR_BGR ? q.r : q.b};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], want[c], 10) << "color " << color << " quarter " << qy << qx;
      }
    JpegLib_Free(&p);
  }
}

TEST(JpegLib, GreyPicturesGiveThreeEqualChannels) {
  const int w = 9, h = 5;
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 5);
  const auto jpg = Encode(grey, w, h, 1);
  JpegLibProperties p = Record(jpg);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  ASSERT_EQ(Decode(p, out, w, h, JPEGLIB_COLOR_BGR), JPEGLIB_OK);
  for (size_t i = 0; i < grey.size(); ++i) {
    EXPECT_EQ(out[i * 3], out[i * 3 + 1]);
    EXPECT_EQ(out[i * 3], out[i * 3 + 2]);
    EXPECT_NEAR(out[i * 3], grey[i], 6);
  }
}

// Four channels come from the library's own colour conversion: the colours
// must be exactly those of a three-channel decode, whatever the picture.
TEST(JpegLib, FourChannelsGiveTheColoursOfThreeAndAFourthByteOf255) {
  const int w = 37, h = 21;
  std::vector<uint8_t> noisy(static_cast<size_t>(w) * h * 3);
  uint32_t seed = 7;
  for (uint8_t& b : noisy) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> streams[] = {Encode(noisy, w, h, 3), Encode(grey, w, h, 1)};
  constexpr uint8_t kMark = 0xA5;
  const int pad = 5, stride = w * 4 + pad;
  for (const std::vector<uint8_t>& jpg : streams)
    for (int color : {JPEGLIB_COLOR_BGR, JPEGLIB_COLOR_RGB}) {
      JpegLibProperties three = Record(jpg), four = Record(jpg);
      std::vector<uint8_t> packed(static_cast<size_t>(w) * h * 3), wide(static_cast<size_t>(stride) * h, kMark);
      ASSERT_EQ(Decode(three, packed, w, h, color), JPEGLIB_OK);
      ASSERT_EQ(Decode(four, wide, w, h, color, pad, 4), JPEGLIB_OK);
      EXPECT_EQ(four.dibRowsWritten, h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const uint8_t* p3 = &packed[(static_cast<size_t>(y) * w + x) * 3];
          const uint8_t* p4 = &wide[static_cast<size_t>(y) * stride + x * 4];
          ASSERT_TRUE(p3[0] == p4[0] && p3[1] == p4[1] && p3[2] == p4[2] && p4[3] == 255)
              << "pixel " << x << "," << y << " colour order " << color;
        }
        for (int b = w * 4; b < stride; ++b) ASSERT_EQ(wide[static_cast<size_t>(y) * stride + b], kMark);
      }
      JpegLib_Free(&three);
      JpegLib_Free(&four);
    }
  // A picture larger than the output writes no row.
  JpegLibProperties p = Record(streams[0]);
  std::vector<uint8_t> small(static_cast<size_t>(w) * (h - 1) * 4, kMark);
  EXPECT_EQ(Decode(p, small, w, h - 1, JPEGLIB_COLOR_BGR, 0, 4), JPEGLIB_ERR_TOO_LARGE);
  EXPECT_EQ(p.dibRowsWritten, 0);
  for (uint8_t b : small) ASSERT_EQ(b, kMark);
}

TEST(JpegLib, NeverWritesOutsideTheOutputRows) {
  const int w = 8, h = 8;
  const auto jpg = Encode(QuarterPicture(w, h), w, h, 3);
  constexpr uint8_t kMark = 0xA5;
  // A larger picture than the output fails before writing.
  {
    JpegLibProperties p = Record(jpg);
    std::vector<uint8_t> out(7 * 8 * 3, kMark);
    EXPECT_EQ(Decode(p, out, 7, 8, JPEGLIB_COLOR_BGR), JPEGLIB_ERR_TOO_LARGE);
    for (uint8_t b : out) ASSERT_EQ(b, kMark);
  }
  // A smaller one fills its own rectangle; the pad bytes and the rest stay.
  {
    JpegLibProperties p = Record(jpg);
    const int ow = 10, oh = 9, pad = 2, stride = ow * 3 + pad;
    std::vector<uint8_t> out(static_cast<size_t>(stride) * oh, kMark);
    ASSERT_EQ(Decode(p, out, ow, oh, JPEGLIB_COLOR_BGR, pad), JPEGLIB_OK);
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < stride; ++x) {
        const bool inside = y < h && x < w * 3;
        if (!inside) {
          ASSERT_EQ(out[static_cast<size_t>(y) * stride + x], kMark) << y << "," << x;
        }
      }
    EXPECT_NEAR(out[0], kQuarters[0].b, 10);
  }
}

TEST(JpegLib, RefusesBadRecordsAndBadStreams) {
  const int w = 16, h = 16;
  const auto good = Encode(QuarterPicture(w, h), w, h, 3);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);

  JpegLibProperties never;  // never initialised
  never.jpgBytes = good.data();
  never.jpgSizeBytes = static_cast<uint32_t>(good.size());
  EXPECT_EQ(JpegLib_Read(&never, JPEGLIB_READ_PARAMS_BUFFER), JPEGLIB_ERR_NOT_INITIALISED);
  JpegLibProperties freed = Record(good);
  JpegLib_Free(&freed);
  EXPECT_EQ(JpegLib_Read(&freed, JPEGLIB_READ_PARAMS_BUFFER), JPEGLIB_ERR_NOT_INITIALISED);
  EXPECT_EQ(JpegLib_Read(nullptr, JPEGLIB_READ_PARAMS_BUFFER), JPEGLIB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JpegLib_Free(nullptr), JPEGLIB_ERR_BAD_ARGUMENT);
  JpegLibProperties p = Record(good);
  EXPECT_EQ(JpegLib_Read(&p, 2), JPEGLIB_ERR_BAD_ARGUMENT);

  struct Output {
    uint8_t* bytes;
    int w, h, channels, color, pad;
  } outputs[] = {{nullptr, w, h, 3, 2, 0}, {out.data(), 0, h, 3, 2, 0}, {out.data(), w, -1, 3, 2, 0},
                 {out.data(), w, h, 5, 2, 0}, {out.data(), w, h, 1, 2, 0}, {out.data(), w, h, 3, 7, 0},
                 {out.data(), w, h, 3, 2, -3}};
  for (const Output& o : outputs) {
    JpegLibProperties q = Record(good);
    q.dibBytes = o.bytes, q.dibWidth = o.w, q.dibHeight = o.h;
    q.dibChannels = o.channels, q.dibColor = o.color, q.dibPadBytes = o.pad;
    EXPECT_EQ(JpegLib_Read(&q, JPEGLIB_READ_IMAGE_BUFFER), JPEGLIB_ERR_BAD_OUTPUT);
  }

  // Streams: not a JPEG, empty, cut inside the header, cut inside the data
  // (decoded as far as it goes, reported damaged), damaged entropy data.
  std::vector<uint8_t> garbage(200, 0x5A);
  std::vector<uint8_t> header(good.begin(), good.begin() + 40);
  std::vector<uint8_t> cut(good.begin(), good.end() - 30);
  std::vector<uint8_t> flipped = good;
  for (size_t i = flipped.size() / 2; i < flipped.size() - 2; i += 7) flipped[i] ^= 0xFF;
  struct Stream {
    const std::vector<uint8_t>* bytes;
    int32_t params, image;
  } streams[] = {{&garbage, JPEGLIB_ERR_DECODE, JPEGLIB_ERR_DECODE},
                 {&header, JPEGLIB_ERR_DECODE, JPEGLIB_ERR_DECODE},
                 {&cut, JPEGLIB_OK, JPEGLIB_ERR_CORRUPT}};
  for (const Stream& s : streams) {
    JpegLibProperties q = Record(*s.bytes);
    EXPECT_EQ(JpegLib_Read(&q, JPEGLIB_READ_PARAMS_BUFFER), s.params);
    EXPECT_EQ(Decode(q, out, w, h, JPEGLIB_COLOR_BGR), s.image);
    EXPECT_EQ(JpegLib_Free(&q), JPEGLIB_OK);
  }
  JpegLibProperties q = Record(flipped);
  EXPECT_NE(Decode(q, out, w, h, JPEGLIB_COLOR_BGR), JPEGLIB_OK);
  JpegLibProperties empty;
  JpegLib_Init(&empty);
  EXPECT_EQ(JpegLib_Read(&empty, JPEGLIB_READ_PARAMS_BUFFER), JPEGLIB_ERR_BAD_ARGUMENT);
}

TEST(JpegLib, EncoderRefusesBadArguments) {
  std::vector<uint8_t> px(12, 0), jpg;
  EXPECT_FALSE(JpegLib_Encode(nullptr, 2, 2, 3, 90, jpg));
  EXPECT_FALSE(JpegLib_Encode(px.data(), 0, 2, 3, 90, jpg));
  EXPECT_FALSE(JpegLib_Encode(px.data(), 2, 2, 4, 90, jpg));
  EXPECT_FALSE(JpegLib_Encode(px.data(), 2, 2, 3, 0, jpg));
  EXPECT_TRUE(jpg.empty());
}

}  // namespace
