/*
 * Turns 32-bit pictures into the byte image of a sprite or sprite-world file. BuildSprite and
 * BuildWorld check their frames and flatten them into FrameOut records and one shared PartOut
 * list, which points into the caller's pictures, so those vectors must outlive the call to Build.
 * Build picks palette or direct colour, then appends the header, the optional palette tables, the
 * frame table, the part table and finally each part's row table and row data. Offsets are not
 * known until their target is written, so their slots are first appended as zeros and patched
 * later through Image::Put.
 */
#include "tools/sprite/sprite_writer.h"

#include <algorithm>
#include <map>

#include "platform/sprite/sprite_format.h"

namespace tools {
namespace {

using namespace sprfmt;

// No opaque colour ever gets this index, because the palette pass hands out indices from 1 upward
// and leaves slot 0 of the palette zero.
constexpr uint8_t kTransparentIndex = 0;

// The threshold splits alpha in half: 0x80RRGGBB counts as opaque and 0x7FRRGGBB as transparent.
bool Opaque(uint32_t argb) { return (argb >> 24) >= 128; }

bool ValidPicture(const SpritePicture& p) {
  // The size_t product keeps width times height from overflowing int32. A zero width or height
  // passes only with an empty pixel vector.
  return p.width >= 0 && p.height >= 0 && p.width <= kMaxSide && p.height <= kMaxSide &&
         p.argb.size() == size_t(p.width) * size_t(p.height);
}

// One part to write, whatever the kind of file.
struct PartOut {
  // These become the first three words of the part's table entry. BuildSprite always passes zeros.
  int32_t face, x, y;
  // Not owned: it points into the frames given to BuildSprite or BuildWorld.
  const SpritePicture* picture;
};

struct FrameOut {
  int32_t width, height, exportX, exportY;
  // Together these give a range of the parts vector, which is one part per frame for sprites.
  uint32_t firstPart, partCount;
};

// A growing little-endian byte buffer. Put overwrites a word that is already in the buffer, which
// is how reserved offset slots get filled in later.
class Image {
 public:
  uint32_t Size() const { return uint32_t(bytes_.size()); }
  void Word(uint32_t v) {
    bytes_.resize(bytes_.size() + 4);
    StoreLe32(bytes_.data() + bytes_.size() - 4, v);
  }
  void Half(uint16_t v) {
    bytes_.resize(bytes_.size() + 2);
    StoreLe16(bytes_.data() + bytes_.size() - 2, v);
  }
  void Byte(uint8_t v) { bytes_.push_back(v); }
  // n more bytes at the end, for the caller to fill.
  uint8_t* Grow(size_t n) {
    bytes_.resize(bytes_.size() + n);
    // The pointer stays valid only until the next call that grows the buffer, because resize may
    // reallocate.
    return bytes_.data() + bytes_.size() - n;
  }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  void Put(uint32_t at, uint32_t v) { StoreLe32(bytes_.data() + at, v); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> Build(uint32_t magic, const std::vector<FrameOut>& frames, const std::vector<PartOut>& parts,
                           int32_t faceSize, SpriteColour colour) {
  // An empty vector is the only failure signal, and callers treat it as "cannot be packed".
  if (frames.empty()) return {};
  for (const PartOut& part : parts)
    if (!ValidPicture(*part.picture)) return {};

  // The palette: index 0 is the transparent key, colours follow in order of appearance.
  // Pictures come in runs of one colour: the last colour found is checked
  // before the table.
  std::map<uint32_t, uint8_t> indexOf;
  std::vector<uint32_t> palette(256, 0);
  bool fits = true;
  bool anyLast = false;
  uint32_t lastRgb = 0;
  for (const PartOut& part : parts)
    for (uint32_t argb : part.picture->argb) {
      if (!Opaque(argb)) continue;
      const uint32_t rgb = argb & 0xFFFFFF;
      // Skips the map lookup while a run of one colour repeats. A repeated colour was registered
      // the first time it was seen, so nothing is lost.
      if (anyLast && rgb == lastRgb) continue;
      anyLast = true;
      lastRgb = rgb;
      if (indexOf.count(rgb)) continue;
      // Indices 1..255 are all taken. For example, 255 distinct colours still fit, and a 256th new
      // colour clears fits.
      if (indexOf.size() == 255) {
        fits = false;
        break;
      }
      const auto index = uint8_t(indexOf.size() + 1);
      indexOf[rgb] = index;
      palette[index] = rgb;
    }
  if (colour == SpriteColour::Indexed && !fits) return {};
  // Automatic falls back to direct colour when fits is false. Direct is never indexed, whatever
  // the count.
  const bool indexed = colour == SpriteColour::Indexed || (colour == SpriteColour::Automatic && fits);

  Image out;
  // The header is reserved as zero words so that every field can be placed by its offset constant.
  for (size_t i = 0; i < kHeaderSize / 4; ++i) out.Word(0);
  out.Put(kHdrMagic, magic);
  out.Put(kHdrVersion, kVersion);
  out.Put(kHdrFlags, indexed ? uint32_t(kFlagIndexed) : 0u);
  out.Put(kHdrFrameCount, uint32_t(frames.size()));
  out.Put(kHdrPartCount, uint32_t(parts.size()));
  // The face size is recorded only in world files. Sprites store 0.
  out.Put(kHdrFaceSize, magic == kMagicWorld ? uint32_t(faceSize) : 0);
  if (indexed) {
    out.Put(kHdrPalette, out.Size());
    for (uint32_t rgb : palette) out.Word(rgb);
    // The second table of 256 words is always written as zeros.
    out.Put(kHdrTexturePalette, out.Size());
    for (int i = 0; i < 256; ++i) out.Word(0);
    out.Put(kHdrTransparentIndex, kTransparentIndex);
  }
  out.Put(kHdrFrameTable, out.Size());
  for (const FrameOut& f : frames) {
    // The export offset fills both pairs: the stored offset and the initial draw offset.
    for (int32_t v : {f.width, f.height, f.exportX, f.exportY, f.exportX, f.exportY}) out.Word(uint32_t(v));
    out.Word(f.firstPart);
    out.Word(f.partCount);
  }
  const uint32_t partTable = out.Size();
  out.Put(kHdrPartTable, partTable);
  for (const PartOut& part : parts)
    for (int32_t v : {part.face, part.x, part.y, part.picture->width, part.picture->height, 0}) out.Word(uint32_t(v));

  std::vector<std::pair<int32_t, int32_t>> segments;  // start of an opaque run, its length
  for (size_t i = 0; i < parts.size(); ++i) {
    const SpritePicture& pic = *parts[i].picture;
    const uint32_t rowTable = out.Size();
    out.Put(uint32_t(partTable + i * kPartSize + kPartRows), rowTable);
    // Reserves one offset word per row. Each word is patched once that row's data starts.
    for (int32_t r = 0; r < pic.height; ++r) out.Word(0);
    for (int32_t r = 0; r < pic.height; ++r) {
      out.Put(uint32_t(rowTable + r * 4), out.Size());
      const uint32_t* row = pic.argb.data() + size_t(r) * size_t(pic.width);
      // Segments: transparent pixels to skip, then the opaque run.
      segments.clear();
      int32_t x = 0;
      while (x < pic.width) {
        while (x < pic.width && !Opaque(row[x])) ++x;
        const int32_t start = x;
        while (x < pic.width && Opaque(row[x])) ++x;
        if (x > start) segments.emplace_back(start, x - start);
      }
      // Each row is laid out as a segment count, a zero half-word, then for each segment a skip
      // and a length followed by its pixels. For example, with width 6 and pixels 2, 3 and 5
      // opaque, the segments are (2,2) and (5,1), written as skip 2 len 2, then skip 1 len 1.
      out.Half(uint16_t(segments.size()));
      out.Half(0);
      int32_t reached = 0;
      for (const auto& [start, length] : segments) {
        out.Half(uint16_t(start - reached));
        out.Half(uint16_t(length));
        if (indexed) {
          uint8_t* d = out.Grow(size_t(length));
          uint32_t rgb = row[start] & 0xFFFFFF;
          // at() finds every colour here: indexed implies fits, so the palette pass registered
          // each opaque colour. The index is looked up again only when the colour changes within
          // the run.
          uint8_t index = indexOf.at(rgb);
          for (int32_t c = 0; c < length; ++c) {
            if ((row[start + c] & 0xFFFFFF) != rgb) {
              rgb = row[start + c] & 0xFFFFFF;
              index = indexOf.at(rgb);
            }
            d[c] = index;
          }
        } else {
          uint8_t* d = out.Grow(size_t(length) * 4);
          // Direct colour drops the source alpha and stores every opaque pixel with alpha 0xFF.
          for (int32_t c = 0; c < length; ++c) StoreLe32(d + size_t(c) * 4, 0xFF000000u | (row[start + c] & 0xFFFFFF));
        }
        // Each segment's pixel data is padded to a 4-byte boundary before the next segment's
        // header.
        out.Align();
        reached = start + length;
      }
    }
  }
  // Written last, once the buffer has reached its final length.
  out.Put(kHdrFileSize, out.Size());
  return out.Take();
}

}  // namespace

std::vector<uint8_t> BuildSprite(const std::vector<SpriteFrame>& frames, SpriteColour colour) {
  std::vector<FrameOut> outFrames;
  std::vector<PartOut> parts;
  for (const SpriteFrame& f : frames) {
    if (!ValidPicture(f.picture)) return {};
    // Each sprite frame is one part, sized like its picture, at face 0 and position 0,0.
    outFrames.push_back({f.picture.width, f.picture.height, f.exportX, f.exportY, uint32_t(parts.size()), 1});
    parts.push_back({0, 0, 0, &f.picture});
  }
  return Build(kMagicSprite, outFrames, parts, 0, colour);
}

std::vector<uint8_t> BuildWorld(const std::vector<WorldFrame>& frames, int32_t faceSize, SpriteColour colour) {
  std::vector<FrameOut> outFrames;
  std::vector<PartOut> parts;
  for (const WorldFrame& f : frames) {
    FrameOut out{0, 0, 0, 0, uint32_t(parts.size()), uint32_t(f.parts.size())};
    // The bounds are kept in int64 so that a coordinate plus a picture side cannot overflow. A
    // frame without parts keeps all four at 0 and becomes 0x0.
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (const WorldPart& p : f.parts) {
      // Any bad part rejects the whole file, not just its frame.
      if (p.face < 0 || p.face >= kFaceCount || p.x < -kMaxCoordinate || p.x > kMaxCoordinate ||
          p.y < -kMaxCoordinate || p.y > kMaxCoordinate || !ValidPicture(p.picture))
        return {};
      parts.push_back({p.face, p.x, p.y, &p.picture});
      const int64_t r = int64_t(p.x) + p.picture.width, b = int64_t(p.y) + p.picture.height;
      left = any ? std::min<int64_t>(left, p.x) : p.x;
      top = any ? std::min<int64_t>(top, p.y) : p.y;
      right = any ? std::max(right, r) : r;
      bottom = any ? std::max(bottom, b) : b;
      any = true;
    }
    // The frame is the bounding box of its parts, capped at kMaxSide. For example, parts at
    // (10,20) of size 32x16 and at (-5,0) of size 8x8 give left -5, top 0, right 42 and bottom 36,
    // so the frame is 47x36.
    out.width = int32_t(std::min<int64_t>(right - left, kMaxSide));
    out.height = int32_t(std::min<int64_t>(bottom - top, kMaxSide));
    outFrames.push_back(out);
  }
  return Build(kMagicWorld, outFrames, parts, faceSize, colour);
}

}  // namespace tools
