#include "platform/sprite/sprite.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sprite/sprite_format.h"

using namespace sprfmt;

namespace {

// What the library keeps between calls. Nothing here describes loaded data.
struct Library {
  bool initialised = false;
  uint8_t description[7] = {};
  SprOpenCallback open = nullptr;
  SprReadCallback read = nullptr;
  SprCloseCallback close = nullptr;
  void* user = nullptr;
};
Library g_library;

// Half-open rectangle in 64 bits, so offsets and positions never overflow.
struct Rect {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  Rect Intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
};

Rect ClipOf(const SprTarget& t) { return {t.left, t.top, t.right, t.bottom}; }

// Drawing never reaches pixels before the target's pointer.
Rect DrawClipOf(const SprTarget& t) {
  Rect r = ClipOf(t);
  r.left = std::max<int64_t>(r.left, 0);
  r.top = std::max<int64_t>(r.top, 0);
  return r;
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

SprZone ZoneOf(const Rect& r) {
  if (r.Empty()) return {};
  return {Clamp32(r.left), Clamp32(r.top), Clamp32(r.right - r.left), Clamp32(r.bottom - r.top)};
}

// A loaded file. Every read is checked against the size the header records,
// which the load matched against the bytes actually read.
class View {
 public:
  // Null when the data is not a file of the kind (0: either kind).
  static bool Open(const void* data, uint32_t magic, View& view) {
    if (!data) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    const uint32_t m = LoadLe32(p + kHdrMagic);
    if ((magic ? m != magic : (m != kMagicSprite && m != kMagicWorld)) || LoadLe32(p + kHdrVersion) != kVersion)
      return false;
    view.p_ = p;
    view.size_ = LoadLe32(p + kHdrFileSize);
    return view.size_ >= kHeaderSize;
  }

  bool Has(uint64_t offset, uint64_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }
  uint32_t U32(uint64_t offset) const { return Has(offset, 4) ? LoadLe32(p_ + offset) : 0; }
  int32_t I32(uint64_t offset) const { return int32_t(U32(offset)); }
  uint16_t U16(uint64_t offset) const { return Has(offset, 2) ? LoadLe16(p_ + offset) : 0; }
  const uint8_t* At(uint64_t offset) const { return p_ + offset; }
  bool World() const { return U32(kHdrMagic) == kMagicWorld; }
  bool Indexed() const { return (U32(kHdrFlags) & kFlagIndexed) != 0; }
  uint32_t FrameCount() const { return U32(kHdrFrameCount); }

 private:
  const uint8_t* p_ = nullptr;
  uint32_t size_ = 0;
};

struct Frame {
  int32_t width = 0, height = 0;
  int32_t drawX = 0, drawY = 0;
  uint32_t firstPart = 0, partCount = 0;
  uint64_t record = 0;
};

struct Part {
  int32_t face = 0, x = 0, y = 0, width = 0, height = 0;
  uint32_t rows = 0;
};

bool GetFrame(const View& v, int32_t index, Frame& f) {
  if (index < 0 || uint32_t(index) >= v.FrameCount()) return false;
  f.record = uint64_t(v.U32(kHdrFrameTable)) + uint64_t(index) * kFrameSize;
  if (!v.Has(f.record, kFrameSize)) return false;
  f.width = std::clamp(v.I32(f.record + kFrmWidth), 0, kMaxSide);
  f.height = std::clamp(v.I32(f.record + kFrmHeight), 0, kMaxSide);
  f.drawX = v.I32(f.record + kFrmDrawX);
  f.drawY = v.I32(f.record + kFrmDrawY);
  f.firstPart = v.U32(f.record + kFrmFirstPart);
  f.partCount = v.U32(f.record + kFrmPartCount);
  if (uint64_t(f.firstPart) + f.partCount > v.U32(kHdrPartCount)) f.partCount = 0;
  return true;
}

bool GetPart(const View& v, uint32_t index, Part& part) {
  const uint64_t at = uint64_t(v.U32(kHdrPartTable)) + uint64_t(index) * kPartSize;
  if (index >= v.U32(kHdrPartCount) || !v.Has(at, kPartSize)) return false;
  part.face = v.I32(at + kPartFace);
  part.x = std::clamp(v.I32(at + kPartX), -kMaxCoordinate, kMaxCoordinate);
  part.y = std::clamp(v.I32(at + kPartY), -kMaxCoordinate, kMaxCoordinate);
  part.width = std::clamp(v.I32(at + kPartWidth), 0, kMaxSide);
  part.height = std::clamp(v.I32(at + kPartHeight), 0, kMaxSide);
  part.rows = v.U32(at + kPartRows);
  return v.Has(part.rows, uint64_t(part.height) * 4);
}

// Calls fn(column, value) for the stored pixels of one run-length row whose
// columns fall in [from, to); value is the index or the 0x00RRGGBB colour.
template <class Fn>
void ForRow(const View& v, uint64_t row, int32_t width, bool indexed, int64_t from, int64_t to, Fn&& fn) {
  if (!v.Has(row, 4)) return;
  const uint32_t segments = v.U16(row);
  uint64_t pos = row + 4;
  int64_t x = 0;
  const uint64_t pixelBytes = indexed ? 1 : 4;
  for (uint32_t s = 0; s < segments && x < to; ++s) {
    if (!v.Has(pos, 4)) return;
    x += v.U16(pos);
    const int64_t count = v.U16(pos + 2);
    pos += 4;
    const uint64_t bytes = uint64_t(count) * pixelBytes;
    if (x + count > width || !v.Has(pos, bytes)) return;
    const int64_t a = std::max(x, from), b = std::min(x + count, to);
    const uint8_t* pixels = v.At(pos);
    for (int64_t c = a; c < b; ++c)
      fn(c, indexed ? uint32_t(pixels[c - x]) : LoadLe32(pixels + (c - x) * 4) & 0xFFFFFFu);
    pos += Pad4(bytes);
    x += count;
  }
}

// Colours of the file's indices (0x00RRGGBB); key is the transparent index,
// -1 for direct colour.
struct Colours {
  uint32_t rgb[256] = {};
  int32_t key = -1;
};

// Texture writes read the prepared texture palette once there is one.
Colours ColoursOf(const View& v, bool texture = false) {
  Colours c;
  if (!v.Indexed()) return c;
  const bool prepared = texture && (v.U32(kHdrFlags) & kFlagTexturePrepared);
  const uint64_t palette = v.U32(prepared ? kHdrTexturePalette : kHdrPalette);
  for (int i = 0; i < 256; ++i) c.rgb[i] = v.U32(palette + uint64_t(i) * 4) & 0xFFFFFFu;
  c.key = int32_t(v.U32(kHdrTransparentIndex) & 0xFF);
  return c;
}

// Calls fn(x, y, rgb) for every non-transparent pixel of the part placed with
// its origin at (ox, oy), within the clip.
template <class Fn>
void ForPart(const View& v, const Part& part, int64_t ox, int64_t oy, const Rect& clip, const Colours& colours,
             Fn&& fn) {
  const int64_t px = ox + part.x, py = oy + part.y;
  const int64_t r0 = std::max<int64_t>(0, clip.top - py), r1 = std::min<int64_t>(part.height, clip.bottom - py);
  const int64_t c0 = clip.left - px, c1 = clip.right - px;
  if (c1 <= c0) return;
  const bool indexed = v.Indexed();
  for (int64_t r = r0; r < r1; ++r) {
    const uint64_t row = v.U32(part.rows + uint64_t(r) * 4);
    ForRow(v, row, part.width, indexed, c0, c1, [&](int64_t c, uint32_t value) {
      if (indexed) {
        if (int32_t(value) == colours.key) return;
        value = colours.rgb[value];
      }
      fn(px + c, py + r, value);
    });
  }
}

// The rectangle a sprite frame covers when drawn at (x, y).
Rect FrameRect(const Frame& f, int32_t x, int32_t y) {
  const int64_t left = int64_t(x) + f.drawX, top = int64_t(y) + f.drawY;
  return {left, top, left + f.width, top + f.height};
}

// Calls fn(x, y, rgb) for the visible pixels of a sprite frame at (x, y).
template <class Fn>
void ForSpriteFrame(const View& v, const Frame& f, int32_t x, int32_t y, const Rect& clip, bool texture, Fn&& fn) {
  const Rect rect = FrameRect(f, x, y);
  const Rect inside = rect.Intersect(clip);
  if (inside.Empty()) return;
  const Colours colours = ColoursOf(v, texture);
  for (uint32_t i = 0; i < f.partCount; ++i) {
    Part part;
    if (GetPart(v, f.firstPart + i, part)) ForPart(v, part, rect.left, rect.top, inside, colours, fn);
  }
}

// The bounding rectangle of a world frame's parts on a face; empty when none.
Rect FaceBounds(const View& v, const Frame& f, int32_t face, int64_t dx, int64_t dy) {
  Rect bounds;
  bool any = false;
  for (uint32_t i = 0; i < f.partCount; ++i) {
    Part part;
    if (!GetPart(v, f.firstPart + i, part) || part.face != face || part.width == 0 || part.height == 0) continue;
    const Rect r{dx + part.x, dy + part.y, dx + part.x + part.width, dy + part.y + part.height};
    if (!any) {
      bounds = r;
      any = true;
    } else {
      bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                std::max(bounds.bottom, r.bottom)};
    }
  }
  return bounds;
}

template <class Fn>
void ForWorldFrame(const View& v, const Frame& f, int32_t face, int64_t dx, int64_t dy, const Rect& clip, bool texture,
                   Fn&& fn) {
  const Colours colours = ColoursOf(v, texture);
  for (uint32_t i = 0; i < f.partCount; ++i) {
    Part part;
    if (GetPart(v, f.firstPart + i, part) && part.face == face) ForPart(v, part, dx, dy, clip, colours, fn);
  }
}

// ---- Software pixels -------------------------------------------------------

struct Layout {
  int bytes = 2;
  int shift[3] = {};
  int loss[3] = {};
  uint32_t mask[3] = {};
  // An 8-bit channel placed in the pixel, and a stored channel widened to 8 bits.
  uint32_t place[3][256] = {};
  uint8_t widen[3][256] = {};
};

Layout CurrentLayout() {
  Layout l;
  const uint8_t* d = g_library.description;
  l.bytes = d[0] == 2 ? 4 : 2;
  for (int c = 0; c < 3; ++c) {
    l.shift[c] = d[1 + 2 * c];
    l.loss[c] = d[2 + 2 * c];
    const int bits = 8 - l.loss[c];
    if (bits <= 0) continue;
    for (uint32_t v = 0; v < 256; ++v) l.place[c][v] = (v >> l.loss[c]) << l.shift[c];
    l.mask[c] = (1u << bits) - 1;
    for (uint32_t v = 0; v <= l.mask[c]; ++v) l.widen[c][v] = uint8_t(v * 255 / l.mask[c]);
  }
  return l;
}

uint32_t Pack(const Layout& l, uint32_t rgb) {
  return l.place[0][(rgb >> 16) & 0xFF] | l.place[1][(rgb >> 8) & 0xFF] | l.place[2][rgb & 0xFF];
}

uint32_t Unpack(const Layout& l, uint32_t pixel) {
  uint32_t rgb = 0;
  for (int c = 0; c < 3; ++c) rgb |= uint32_t(l.widen[c][(pixel >> l.shift[c]) & l.mask[c]]) << (8 * (2 - c));
  return rgb;
}

uint8_t* PixelAt(const SprTarget& t, int64_t x, int64_t y, int bytes) {
  return static_cast<uint8_t*>(t.pixels) + (y * t.pitch + x) * bytes;
}

uint32_t ReadPixel(const uint8_t* p, int bytes) {
  if (bytes == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void WritePixel(uint8_t* p, int bytes, uint32_t value) {
  if (bytes == 4) {
    std::memcpy(p, &value, 4);
  } else {
    const uint16_t v = uint16_t(value);
    std::memcpy(p, &v, 2);
  }
}

uint32_t Blend(uint32_t src, uint32_t dst, uint32_t alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

bool UsableTarget(const SprTarget* t) { return t && t->pixels; }

// Draws the pixels fn enumerates into a software target.
template <class Enumerate>
int32_t DrawSoftware(const SprTarget* target, int32_t transparency, Enumerate&& enumerate) {
  if (!g_library.initialised) return SPR_ERR_NO_INIT;
  if (!UsableTarget(target)) return SPR_ERR_ARGUMENT;
  const Layout layout = CurrentLayout();
  const SprTarget& t = *target;
  const Rect clip = DrawClipOf(t);
  transparency = std::clamp(transparency, 0, 31);
  if (transparency == 31) {
    enumerate(clip, [&](int64_t x, int64_t y, uint32_t rgb) {
      WritePixel(PixelAt(t, x, y, layout.bytes), layout.bytes, Pack(layout, rgb));
    });
  } else {
    const uint32_t alpha = uint32_t(8 * transparency + 7);
    enumerate(clip, [&](int64_t x, int64_t y, uint32_t rgb) {
      uint8_t* p = PixelAt(t, x, y, layout.bytes);
      const uint32_t under = Unpack(layout, ReadPixel(p, layout.bytes));
      WritePixel(p, layout.bytes, Pack(layout, Blend(rgb, under, alpha)));
    });
  }
  return SPR_OK;
}

// Writes a zone of an A8R8G8B8 texture: cleared, then the pixels fn enumerates.
template <class Enumerate>
void WriteTexture(const SprTarget& t, const Rect& zone, Enumerate&& enumerate) {
  if (zone.Empty()) return;
  for (int64_t y = zone.top; y < zone.bottom; ++y)
    std::memset(PixelAt(t, 0, y - zone.top, 4), 0, size_t(zone.right - zone.left) * 4);
  enumerate(zone, [&](int64_t x, int64_t y, uint32_t rgb) {
    WritePixel(PixelAt(t, x - zone.left, y - zone.top, 4), 4, 0xFF000000u | rgb);
  });
}

// ---- Loading ---------------------------------------------------------------

// Checks a whole file image of n bytes: the header against n, every table
// inside the file and clear of the header, every part's rows and runs.
bool Validate(uint8_t* p, uint64_t n, uint32_t magic) {
  if (n < kHeaderSize || n > UINT32_MAX) return false;
  if (LoadLe32(p + kHdrMagic) != magic || LoadLe32(p + kHdrVersion) != kVersion || LoadLe32(p + kHdrFileSize) != n)
    return false;
  const uint32_t flags = LoadLe32(p + kHdrFlags) & ~uint32_t(kFlagTexturePrepared);
  if (flags & ~uint32_t(kFlagIndexed)) return false;
  // The reserved palette holds nothing usable until it is prepared again.
  StoreLe32(p + kHdrFlags, flags);
  const bool indexed = flags & kFlagIndexed;
  const bool world = magic == kMagicWorld;

  auto inside = [&](uint64_t offset, uint64_t bytes) { return offset <= n && bytes <= n - offset; };
  // Tables the library writes into never reach the header.
  auto table = [&](uint64_t offset, uint64_t bytes) {
    return offset >= kHeaderSize && offset % 4 == 0 && inside(offset, bytes);
  };
  auto overlap = [](uint64_t a, uint64_t an, uint64_t b, uint64_t bn) { return an && bn && a < b + bn && b < a + an; };

  const uint64_t frameCount = LoadLe32(p + kHdrFrameCount), frameTable = LoadLe32(p + kHdrFrameTable);
  const uint64_t partCount = LoadLe32(p + kHdrPartCount), partTable = LoadLe32(p + kHdrPartTable);
  if (frameCount == 0 || !table(frameTable, frameCount * kFrameSize)) return false;
  if (!table(partTable, partCount * kPartSize) && partCount) return false;
  if (overlap(frameTable, frameCount * kFrameSize, partTable, partCount * kPartSize)) return false;
  if (indexed) {
    const uint64_t palette = LoadLe32(p + kHdrPalette), texture = LoadLe32(p + kHdrTexturePalette);
    if (!table(palette, kPaletteBytes) || !table(texture, kPaletteBytes)) return false;
    if (overlap(texture, kPaletteBytes, palette, kPaletteBytes) ||
        overlap(texture, kPaletteBytes, frameTable, frameCount * kFrameSize) ||
        overlap(texture, kPaletteBytes, partTable, partCount * kPartSize))
      return false;
    if (LoadLe32(p + kHdrTransparentIndex) > 255) return false;
  }

  for (uint64_t i = 0; i < frameCount; ++i) {
    const uint8_t* f = p + frameTable + i * kFrameSize;
    const int32_t w = int32_t(LoadLe32(f + kFrmWidth)), h = int32_t(LoadLe32(f + kFrmHeight));
    if (w < 0 || w > kMaxSide || h < 0 || h > kMaxSide) return false;
    if (uint64_t(LoadLe32(f + kFrmFirstPart)) + LoadLe32(f + kFrmPartCount) > partCount) return false;
  }

  // Rows may be shared between parts: each row is read once and its extent
  // (the columns its runs reach) remembered. Row tables may be shared too,
  // but all of them together may not list more rows than the file could hold
  // as distinct tables, which keeps the check linear in the file size.
  std::vector<uint16_t> extent(n / 4, 0xFFFF);
  uint64_t rowsListed = 0;
  const uint64_t pixelBytes = indexed ? 1 : 4;
  for (uint64_t i = 0; i < partCount; ++i) {
    const uint8_t* part = p + partTable + i * kPartSize;
    const int32_t face = int32_t(LoadLe32(part + kPartFace));
    const int32_t x = int32_t(LoadLe32(part + kPartX)), y = int32_t(LoadLe32(part + kPartY));
    const int32_t w = int32_t(LoadLe32(part + kPartWidth)), h = int32_t(LoadLe32(part + kPartHeight));
    const uint64_t rows = LoadLe32(part + kPartRows);
    if (world ? (face < 0 || face >= kFaceCount) : face != 0) return false;
    if (x < -kMaxCoordinate || x > kMaxCoordinate || y < -kMaxCoordinate || y > kMaxCoordinate) return false;
    if (w < 0 || w > kMaxSide || h < 0 || h > kMaxSide) return false;
    rowsListed += uint64_t(h);
    if (rowsListed * 4 > n) return false;
    if (h && !table(rows, uint64_t(h) * 4)) return false;
    for (int32_t r = 0; r < h; ++r) {
      const uint64_t row = LoadLe32(p + rows + uint64_t(r) * 4);
      if (row % 4 || !inside(row, 4)) return false;
      uint16_t& reach = extent[row / 4];
      if (reach == 0xFFFF) {
        const uint32_t segments = LoadLe16(p + row);
        uint64_t pos = row + 4;
        uint64_t columns = 0;
        for (uint32_t s = 0; s < segments; ++s) {
          if (!inside(pos, 4)) return false;
          columns += LoadLe16(p + pos);
          const uint64_t count = LoadLe16(p + pos + 2);
          columns += count;
          pos += 4;
          if (columns > uint64_t(kMaxSide) || !inside(pos, count * pixelBytes)) return false;
          pos += Pad4(count * pixelBytes);
        }
        reach = uint16_t(columns);
      }
      if (reach > w) return false;
    }
  }
  return true;
}

int32_t LoadFile(const char* path, void* buffer, uint32_t magic) {
  if (!path || !buffer) return SPR_ERR_ARGUMENT;
  if (!g_library.open || !g_library.read || !g_library.close) return SPR_ERR_NO_FILES;
  const intptr_t handle = g_library.open(path, g_library.user);
  if (!handle) return SPR_ERR_OPEN;
  // The buffer holds exactly the file: ask for "the rest of the file" once,
  // never for a size the file itself claims.
  const int32_t got = g_library.read(handle, buffer, 0, g_library.user);
  g_library.close(handle, g_library.user);
  if (got <= 0) return SPR_ERR_FORMAT;
  return Validate(static_cast<uint8_t*>(buffer), uint64_t(got), magic) ? SPR_OK : SPR_ERR_FORMAT;
}

bool SpriteFrame(const void* data, int32_t frame, View& v, Frame& f) {
  return View::Open(data, kMagicSprite, v) && GetFrame(v, frame, f);
}

bool WorldFrame(const void* data, int32_t frame, int32_t face, View& v, Frame& f) {
  return face >= 0 && face < kFaceCount && View::Open(data, kMagicWorld, v) && GetFrame(v, frame, f);
}

int32_t PrepareTexturePalette(void* data) {
  View v;
  if (!View::Open(data, 0, v)) return SPR_ERR_ARGUMENT;
  if (!v.Indexed()) return SPR_OK;
  const uint64_t texture = v.U32(kHdrTexturePalette);
  if (texture < kHeaderSize || !v.Has(texture, kPaletteBytes)) return SPR_ERR_ARGUMENT;
  const Colours colours = ColoursOf(v);
  auto* p = static_cast<uint8_t*>(data);
  for (int i = 0; i < 256; ++i)
    StoreLe32(p + texture + uint64_t(i) * 4, i == colours.key ? 0u : 0xFF000000u | colours.rgb[i]);
  StoreLe32(p + kHdrFlags, v.U32(kHdrFlags) | kFlagTexturePrepared);
  return SPR_OK;
}

int32_t SpriteZone(const void* data, const SprTarget* record, int32_t x, int32_t y, int32_t frame, SprZone* zone) {
  View v;
  Frame f;
  if (!record || !zone || !SpriteFrame(data, frame, v, f)) return SPR_ERR_ARGUMENT;
  *zone = ZoneOf(FrameRect(f, x, y).Intersect(ClipOf(*record)));
  return SPR_OK;
}

int32_t WorldZone(const void* data, const SprTarget* target, int32_t frame, int32_t face, SprZone* zone) {
  View v;
  Frame f;
  if (!target || !zone || !WorldFrame(data, frame, face, v, f)) return SPR_ERR_ARGUMENT;
  *zone = ZoneOf(FaceBounds(v, f, face, 0, 0).Intersect(ClipOf(*target)));
  return SPR_OK;
}

}  // namespace

int32_t Spr_Init(int32_t version, const uint8_t* description, int32_t) {
  if (version != SPR_LIB_VERSION || !description || description[0] > 2) return SPR_ERR_ARGUMENT;
  const int bits = description[0] == 2 ? 32 : 16;
  for (int c = 0; c < 3; ++c) {
    const int shift = description[1 + 2 * c], loss = description[2 + 2 * c];
    if (loss > 8 || shift + (8 - loss) > bits) return SPR_ERR_ARGUMENT;
  }
  std::memcpy(g_library.description, description, 7);
  g_library.initialised = true;
  return SPR_OK;
}

int32_t Spr_FileFonction(SprOpenCallback open, SprReadCallback read, SprCloseCallback close, void* user) {
  if (!open || !read || !close) return SPR_ERR_ARGUMENT;
  g_library.open = open;
  g_library.read = read;
  g_library.close = close;
  g_library.user = user;
  return SPR_OK;
}

void Spr_Release() { g_library = Library{}; }

int32_t Spr_Load(const char* path, void* buffer) { return LoadFile(path, buffer, kMagicSprite); }
int32_t Spw_Load(const char* path, void* buffer) { return LoadFile(path, buffer, kMagicWorld); }

int32_t Spr_TexturePal32(void* data) { return PrepareTexturePalette(data); }
int32_t Spr_TexturePal16(void* data) { return PrepareTexturePalette(data); }

int32_t Spr_GetNb(const void* data) {
  View v;
  if (!View::Open(data, 0, v)) return 0;
  return int32_t(std::min<uint32_t>(v.FrameCount(), INT32_MAX));
}

int32_t Spr_Gett(const void* data, int32_t frame, int32_t* info) {
  View v;
  Frame f;
  if (!info || !View::Open(data, 0, v) || !GetFrame(v, frame, f)) return SPR_ERR_ARGUMENT;
  info[0] = f.width;
  info[1] = f.height;
  info[2] = 0;
  info[3] = 0;
  return SPR_OK;
}

int32_t Spr_Modoff(void* data, int32_t dx, int32_t dy, int32_t frame) {
  View v;
  Frame f;
  if (!View::Open(data, 0, v) || !GetFrame(v, frame, f)) return SPR_ERR_ARGUMENT;
  auto* p = static_cast<uint8_t*>(data);
  StoreLe32(p + f.record + kFrmDrawX, uint32_t(dx));
  StoreLe32(p + f.record + kFrmDrawY, uint32_t(dy));
  return SPR_OK;
}

int32_t Spr_Getz(const void* data, const SprTarget* record, int32_t x, int32_t y, int32_t frame, SprZone* zone) {
  return SpriteZone(data, record, x, y, frame, zone);
}

int32_t Spr_zonetexture(const void* data, const SprTarget* record, int32_t x, int32_t y, int32_t frame, SprZone* zone) {
  return SpriteZone(data, record, x, y, frame, zone);
}

int32_t Spr_Aff(const void* data, const SprTarget* target, int32_t x, int32_t y, int32_t frame) {
  return Spr_AffTrs(data, target, x, y, frame, 31);
}

int32_t Spr_AffTrs(const void* data, const SprTarget* target, int32_t x, int32_t y, int32_t frame,
                   int32_t transparency) {
  View v;
  Frame f;
  if (!SpriteFrame(data, frame, v, f)) return SPR_ERR_ARGUMENT;
  return DrawSoftware(target, transparency,
                      [&](const Rect& clip, auto&& put) { ForSpriteFrame(v, f, x, y, clip, false, put); });
}

int32_t Spr_AffTexture(const void* data, const SprTarget* target, int32_t x, int32_t y, int32_t frame) {
  View v;
  Frame f;
  if (!UsableTarget(target) || !SpriteFrame(data, frame, v, f)) return SPR_ERR_ARGUMENT;
  const Rect zone = FrameRect(f, x, y).Intersect(ClipOf(*target));
  WriteTexture(*target, zone, [&](const Rect& clip, auto&& put) { ForSpriteFrame(v, f, x, y, clip, true, put); });
  return SPR_OK;
}

int32_t Spr_Collision(const void* data, SprPoint point, int32_t x, int32_t y, int32_t frame) {
  View v;
  Frame f;
  if (!SpriteFrame(data, frame, v, f)) return 0;
  const Rect pixel{point.x, point.y, int64_t(point.x) + 1, int64_t(point.y) + 1};
  bool hit = false;
  ForSpriteFrame(v, f, x, y, pixel, false, [&](int64_t, int64_t, uint32_t) { hit = true; });
  return hit ? 1 : 0;
}

int32_t Spw_Aff(const void* data, const SprTarget* target, int32_t frame, int32_t face) {
  View v;
  Frame f;
  if (!WorldFrame(data, frame, face, v, f)) return SPR_ERR_ARGUMENT;
  return DrawSoftware(target, 31,
                      [&](const Rect& clip, auto&& put) { ForWorldFrame(v, f, face, 0, 0, clip, false, put); });
}

int32_t Spw_Getz(const void* data, const SprTarget* target, int32_t frame, int32_t face, SprZone* zone) {
  return WorldZone(data, target, frame, face, zone);
}

int32_t Spw_zonetexture(const void* data, const SprTarget* target, int32_t frame, int32_t face, SprZone* zone) {
  return WorldZone(data, target, frame, face, zone);
}

int32_t Spw_AffTexture(const void* data, const SprTarget* target, int32_t x, int32_t y, int32_t frame, int32_t face) {
  View v;
  Frame f;
  if (!UsableTarget(target) || !WorldFrame(data, frame, face, v, f)) return SPR_ERR_ARGUMENT;
  const Rect zone = FaceBounds(v, f, face, x, y).Intersect(ClipOf(*target));
  WriteTexture(*target, zone, [&](const Rect& clip, auto&& put) { ForWorldFrame(v, f, face, x, y, clip, true, put); });
  return SPR_OK;
}

int32_t Spw_Collision(const void* data, SprPoint point, int32_t frame, int32_t face) {
  View v;
  Frame f;
  if (!WorldFrame(data, frame, face, v, f)) return 0;
  const Rect pixel{point.x, point.y, int64_t(point.x) + 1, int64_t(point.y) + 1};
  bool hit = false;
  ForWorldFrame(v, f, face, 0, 0, pixel, false, [&](int64_t, int64_t, uint32_t) { hit = true; });
  return hit ? 1 : 0;
}

void Spw_FlushComp() {}
