// Memory device contexts: DIB sections, stretched copies, fills and the
// rules on objects and handles.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi_dc_test {
namespace {

// A BITMAPINFO with room for masks or a colour table after the header.
struct Info {
  alignas(4) uint8_t bytes[40 + 1024] = {};
  Info(int width, int height, int bits, DWORD compression = BI_RGB) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = compression;
    std::memcpy(bytes, &h, sizeof h);
  }
  void Word(int index, uint32_t value) { std::memcpy(bytes + 40 + 4 * index, &value, 4); }
  const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(bytes); }
};

// A top-down 32-bit DIB section selected into a memory DC; every pixel
// starts as 0xFFFFFFFF so that writes of the fourth byte show.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint8_t* bits = nullptr;
  int width, height;

  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, Info(w, -h, 32).get(), DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    std::memset(bits, 0xFF, size_t(w) * size_t(h) * 4);
    previous = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  void Clear() { std::memset(bits, 0, size_t(width) * size_t(height) * 4); }
  uint32_t At(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, bits + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return v;
  }
  // The picture as rows of letters: '.' for black, else the letter whose
  // colour the pixel holds, '?' for anything else.
  std::vector<std::string> Letters(const std::vector<uint32_t>& palette) const {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
      std::string row;
      for (int x = 0; x < width; ++x) {
        uint32_t v = At(x, y);
        char c = v == 0 ? '.' : '?';
        for (size_t i = 0; i < palette.size(); ++i)
          if (v == palette[i]) c = char('A' + i);
        row += c;
      }
      rows.push_back(row);
    }
    return rows;
  }
};

const std::vector<uint32_t> kColours = {0x112233, 0x445566, 0x778899, 0xAABBCC};

// The 2 x 2 picture A B / C D as a 32-bit DIB, fourth bytes set.
std::vector<uint32_t> SourceWords(bool bottomUp) {
  std::vector<uint32_t> top = {kColours[0], kColours[1], kColours[2], kColours[3]};
  for (auto& v : top) v |= 0xFF000000u;
  if (!bottomUp) return top;
  return {top[2], top[3], top[0], top[1]};
}

struct StretchCase {
  const char* name;
  bool bottomUp;
  int xd, yd, wd, hd, xs, ys, ws, hs;
  std::vector<std::string> expected;
};

TEST(GdiStretchDIBits, PlacesScalesMirrorsAndClips) {
  const StretchCase cases[] = {
      {"top-down", false, 0, 0, 2, 2, 0, 0, 2, 2, {"AB..", "CD..", "....", "...."}},
      {"bottom-up", true, 0, 0, 2, 2, 0, 0, 2, 2, {"AB..", "CD..", "....", "...."}},
      {"negative destination width mirrors", false, 2, 0, -2, 2, 0, 0, 2, 2, {"BA..", "DC..", "....", "...."}},
      {"negative source height flips", false, 0, 0, 2, 2, 0, 2, 2, -2, {"CD..", "AB..", "....", "...."}},
      {"both widths negative keep the order", false, 2, 0, -2, 2, 2, 0, -2, 2, {"AB..", "CD..", "....", "...."}},
      {"doubled", false, 0, 0, 4, 4, 0, 0, 2, 2, {"AABB", "AABB", "CCDD", "CCDD"}},
      {"halved", false, 1, 1, 1, 1, 0, 0, 2, 2, {"....", ".A..", "....", "...."}},
      {"top-down source origin is the first row", false, 0, 0, 1, 1, 0, 0, 1, 1, {"A...", "....", "....", "...."}},
      {"bottom-up source origin is the bottom row", true, 0, 0, 1, 1, 0, 0, 1, 1, {"C...", "....", "....", "...."}},
      {"clipped at the top-left edge", false, -1, -1, 2, 2, 0, 0, 2, 2, {"D...", "....", "....", "...."}},
      {"clipped at the bottom-right edge", false, 3, 3, 2, 2, 0, 0, 2, 2, {"....", "....", "....", "...A"}},
      {"source rectangle partly outside", false, 0, 0, 3, 1, 1, 0, 3, 1, {"B...", "....", "....", "...."}},
      {"huge sizes stay in bounds", false, 0, 0, INT_MAX, 1, 0, 0, 2, 1, {"AAAA", "....", "....", "...."}},
      {"extreme sizes draw nothing", false, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN,
       {"....", "....", "....", "...."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(4, 4);
    canvas.Clear();
    std::vector<uint32_t> src = SourceWords(c.bottomUp);
    int rows = StretchDIBits(canvas.dc, c.xd, c.yd, c.wd, c.hd, c.xs, c.ys, c.ws, c.hs, src.data(),
                             Info(2, c.bottomUp ? 2 : -2, 32).get(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(rows, c.hs == INT_MIN ? INT_MAX : c.hs < 0 ? -c.hs : c.hs);
    EXPECT_EQ(canvas.Letters(kColours), c.expected);
  }
}

TEST(GdiStretchDIBits, ReadsEveryDepthAndRefusesWhatItCannotDraw) {
  // One row per source layout; each gives its pixels and what they show.
  struct DepthCase {
    const char* name;
    int bits;
    DWORD compression;
    std::vector<uint32_t> masks;
    std::vector<uint8_t> row;  // one row, padded to 4 bytes
    std::vector<uint32_t> expected;
  };
  const DepthCase cases[] = {
      {"x1r5g5b5", 16, BI_RGB, {}, {0x00, 0x7C, 0x1F, 0x00}, {0xFF0000, 0x0000FF}},
      {"r5g6b5 by masks", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0xFF, 0xFF}, {0x00FF00, 0xFFFFFF}},
      {"24 bits with padding", 24, BI_RGB, {}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE}, {0x030201, 0x060504}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(2, 1);
    Info info(2, -1, c.bits, c.compression);
    for (size_t i = 0; i < c.masks.size(); ++i) info.Word(int(i), c.masks[i]);
    EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, 2, 1, 0, 0, 2, 1, c.row.data(), info.get(), DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(canvas.At(0, 0), c.expected[0]);
    EXPECT_EQ(canvas.At(1, 0), c.expected[1]);
  }

  // 8 bits go through the colour table.
  Canvas canvas(2, 1);
  Info info(2, -1, 8);
  info.Word(0, 0x00ABCDEF);
  info.Word(7, 0xFF123456);
  uint8_t indices[4] = {7, 0, 0, 0};
  EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, 2, 1, 0, 0, 2, 1, indices, info.get(), DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(canvas.At(0, 0), 0x123456u);
  EXPECT_EQ(canvas.At(1, 0), 0xABCDEFu);

  // Refusals draw nothing.
  Canvas untouched(2, 1);
  uint32_t px[2] = {1, 2};
  Info odd(2, -1, 16, BI_BITFIELDS);
  odd.Word(0, 0xF00);
  struct Refusal {
    const char* name;
    Info info;
    UINT usage;
    DWORD rop;
  };
  const Refusal refusals[] = {
      {"4 bits", Info(2, -1, 4), DIB_RGB_COLORS, SRCCOPY},
      {"run-length", Info(2, -1, 8, 1), DIB_RGB_COLORS, SRCCOPY},
      {"unknown masks", odd, DIB_RGB_COLORS, SRCCOPY},
      {"palette indices", Info(2, -1, 32), 1, SRCCOPY},
      {"another raster operation", Info(2, -1, 32), DIB_RGB_COLORS, 0x00EE0086},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(StretchDIBits(untouched.dc, 0, 0, 2, 1, 0, 0, 2, 1, px, r.info.get(), r.usage, r.rop), 0);
  }
  EXPECT_EQ(StretchDIBits(untouched.dc, 0, 0, 2, 1, 0, 0, 2, 1, px, nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 2, 1, 0, 0, 2, 1, px, Info(2, -1, 32).get(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(untouched.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(untouched.At(1, 0), 0xFFFFFFFFu);
}

TEST(GdiDibSection, RowsArePaddedAndBottomUpAndTakeSetDIBits) {
  HDC dc = CreateCompatibleDC(nullptr);
  void* p = nullptr;
  // 3 pixels of 24 bits: 9 bytes padded to 12; positive height: bottom row first.
  HBITMAP bmp = CreateDIBSection(dc, Info(3, 2, 24).get(), DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  auto* bits = static_cast<uint8_t*>(p);
  std::memset(bits, 0xEE, 24);
  const uint32_t picture[6] = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};  // top row first
  EXPECT_EQ(SetDIBits(dc, bmp, 0, 2, picture, Info(3, -2, 32).get(), DIB_RGB_COLORS), 2);
  const uint8_t expected[24] = {0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0xEE, 0xEE, 0xEE,
                                0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + 24), std::vector<uint8_t>(expected, expected + 24));

  // Scan lines of a bottom-up source count from the bottom; the caller's
  // array holds only the lines asked for.
  const uint32_t bottomLine[3] = {0xAA0000, 0xAA0000, 0xAA0000};
  EXPECT_EQ(SetDIBits(dc, bmp, 0, 1, bottomLine, Info(3, 2, 32).get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(bits[2], 0xAA);   // memory row 0 is the bottom row
  EXPECT_EQ(bits[14], 0x01);  // the top row kept its pixels
  EXPECT_EQ(SetDIBits(dc, bmp, 1, 5, bottomLine, Info(3, 2, 32).get(), DIB_RGB_COLORS), 1);  // cut to the height
  EXPECT_EQ(bits[14], 0xAA);
  EXPECT_EQ(SetDIBits(dc, bmp, 2, 1, bottomLine, Info(3, 2, 32).get(), DIB_RGB_COLORS), 0);

  // A 16-bit section of one pixel still has 4-byte rows.
  void* p16 = nullptr;
  HBITMAP bmp16 = CreateDIBSection(dc, Info(1, -2, 16).get(), DIB_RGB_COLORS, &p16, nullptr, 0);
  ASSERT_NE(bmp16, nullptr);
  const uint32_t two[2] = {0xFF0000, 0x0000FF};
  EXPECT_EQ(SetDIBits(dc, bmp16, 0, 2, two, Info(1, -2, 32).get(), DIB_RGB_COLORS), 2);
  const auto* b16 = static_cast<uint8_t*>(p16);
  EXPECT_EQ(b16[0] | b16[1] << 8, 0x7C00);
  EXPECT_EQ(b16[4] | b16[5] << 8, 0x001F);

  void* none = &none;
  EXPECT_EQ(CreateDIBSection(dc, Info(3, 2, 4).get(), DIB_RGB_COLORS, &none, nullptr, 0), nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(CreateDIBSection(dc, Info(0, 2, 32).get(), DIB_RGB_COLORS, &none, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(dc, Info(1 << 20, 1 << 20, 32).get(), DIB_RGB_COLORS, &none, nullptr, 0), nullptr);
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteObject(bmp16));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiBlt, CopiesBetweenMemoryDcsOfAnyDepth) {
  // A 565 source filled through its DC, copied into the 32-bit canvas.
  HDC src = CreateCompatibleDC(nullptr);
  Info info565(2, 2, 16, BI_BITFIELDS);
  info565.Word(0, 0xF800);
  info565.Word(1, 0x07E0);
  info565.Word(2, 0x001F);
  void* p = nullptr;
  HBITMAP bmp = CreateDIBSection(src, info565.get(), DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  HGDIOBJ old = SelectObject(src, bmp);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  RECT left{0, 0, 1, 2}, right{1, 0, 2, 2};
  EXPECT_EQ(FillRect(src, &left, red), 1);
  EXPECT_EQ(FillRect(src, &right, green), 1);

  Canvas canvas(4, 2);
  canvas.Clear();
  const std::vector<uint32_t> rg = {0xFF0000, 0x00FF00};
  EXPECT_TRUE(BitBlt(canvas.dc, 1, 0, 2, 2, src, 0, 0, SRCCOPY));
  EXPECT_EQ(canvas.Letters(rg), (std::vector<std::string>{".AB.", ".AB."}));
  EXPECT_TRUE(StretchBlt(canvas.dc, 0, 0, 4, 1, src, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(canvas.Letters(rg), (std::vector<std::string>{"AABB", ".AB."}));
  EXPECT_TRUE(StretchBlt(canvas.dc, 4, 1, -4, 1, src, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(canvas.Letters(rg), (std::vector<std::string>{"AABB", "BBAA"}));

  // Overlapping copy inside one picture reads the picture as it was.
  EXPECT_TRUE(BitBlt(canvas.dc, 1, 0, 3, 1, canvas.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(canvas.Letters(rg), (std::vector<std::string>{"AAAB", "BBAA"}));

  EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, src, 0, 0, 0x00EE0086));
  EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));

  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(bmp);
  DeleteObject(red);
  DeleteObject(green);
}

TEST(GdiFill, FillsAndFramesInsideTheDcWithoutAlpha) {
  Canvas canvas(5, 4);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT corner{-2, -2, 2, 2};
  EXPECT_EQ(FillRect(canvas.dc, &corner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  RECT frame{1, 1, 7, 4};
  EXPECT_EQ(FrameRect(canvas.dc, &frame, blue), 1);
  RECT inverted{3, 3, 1, 1};
  EXPECT_EQ(FillRect(canvas.dc, &inverted, blue), 1);
  RECT all{0, 0, 5, 4};
  EXPECT_EQ(FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 1);
  // '?': untouched (0xFFFFFFFF, never written by GDI); 'A': blue with a zero fourth byte.
  EXPECT_EQ(canvas.Letters({0x0000FF}), (std::vector<std::string>{"..???", ".AAAA", "?A???", "?AAAA"}));
  EXPECT_EQ(canvas.At(4, 0), 0xFFFFFFFFu);

  RECT one{0, 0, 1, 1};
  EXPECT_EQ(FillRect(canvas.dc, &one, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  EXPECT_EQ(canvas.At(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(FillRect(canvas.dc, nullptr, blue), 0);
  EXPECT_EQ(FillRect(canvas.dc, &one, nullptr), 0);
  EXPECT_TRUE(DeleteObject(blue));
  EXPECT_EQ(FillRect(canvas.dc, &one, blue), 0);  // a deleted brush is refused
  EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(GdiObjects, HandlesSelectionDeletionAndState) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(a);
  void* p = nullptr;
  HBITMAP bmp = CreateDIBSection(a, Info(1, 1, 32).get(), DIB_RGB_COLORS, &p, nullptr, 0);
  HGDIOBJ defaultBitmap = SelectObject(a, bmp);
  ASSERT_NE(defaultBitmap, nullptr);
  EXPECT_EQ(SelectObject(b, bmp), nullptr);  // one DC at a time
  EXPECT_FALSE(DeleteObject(bmp));           // still selected
  EXPECT_EQ(SelectObject(a, defaultBitmap), bmp);
  EXPECT_NE(SelectObject(b, bmp), nullptr);
  EXPECT_TRUE(DeleteDC(b));  // releases the bitmap
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_FALSE(DeleteObject(bmp));
  EXPECT_EQ(SelectObject(a, bmp), nullptr);
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
  EXPECT_NE(SelectObject(a, GetStockObject(BLACK_BRUSH)), nullptr);

  // DC state: defaults, previous values, refusals.
  EXPECT_EQ(GetTextColor(a), 0x000000u);
  EXPECT_EQ(GetBkColor(a), 0xFFFFFFu);
  EXPECT_EQ(GetBkMode(a), OPAQUE);
  EXPECT_EQ(GetMapMode(a), MM_TEXT);
  EXPECT_EQ(SetTextColor(a, RGB(1, 2, 3)), 0x000000u);
  EXPECT_EQ(GetTextColor(a), 0x030201u);
  EXPECT_EQ(SetBkColor(a, 0x123456), 0xFFFFFFu);
  EXPECT_EQ(GetBkColor(a), 0x123456u);
  EXPECT_EQ(SetBkMode(a, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(a, 7), 0);
  EXPECT_EQ(GetBkMode(a), TRANSPARENT);
  EXPECT_EQ(SetMapMode(a, MM_TEXT), MM_TEXT);
  EXPECT_EQ(SetMapMode(a, 8), 0);

  EXPECT_TRUE(DeleteDC(a));
  EXPECT_FALSE(DeleteDC(a));
  EXPECT_EQ(SetTextColor(a, 0), CLR_INVALID);
  EXPECT_EQ(GetBkMode(a), 0);
  EXPECT_EQ(ReleaseDC(nullptr, a), 0);
  EXPECT_EQ(GetDC(nullptr), nullptr);
}

}  // namespace
}  // namespace gdi_dc_test
