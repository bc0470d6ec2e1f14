#include "engine/render/convert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/render/blit.h"

using Halvane::CSurface;
using Halvane::CSurfaceLock;

namespace {

// One channel of the conversion rule with its shift split into a right and
// a left part, so that the pixel loops do no branching.
struct FastChannel {
  uint32_t sourceMask = 0;
  uint32_t destinationMask = 0;
  uint32_t right = 0;
  uint32_t left = 0;

  FastChannel() = default;
  FastChannel(uint32_t source, uint32_t destination) {
    const CChannelRule rule(source, destination);
    if (source == 0 || destination == 0 || rule.shift >= 32 || rule.shift <= -32) return;
    sourceMask = source;
    destinationMask = destination;
    if (rule.shift > 0) right = uint32_t(rule.shift);
    else left = uint32_t(-rule.shift);
  }
  uint32_t Apply(uint32_t pixel) const { return ((pixel & sourceMask) >> right << left) & destinationMask; }
};

struct Converter {
  FastChannel channels[4];
  uint32_t orMask = 0;
  bool keyed = false;
  uint32_t key = 0;

  template <bool Keyed>
  uint32_t Convert(uint32_t pixel) const {
    if (Keyed && pixel == key) return 0;
    return (channels[0].Apply(pixel) | channels[1].Apply(pixel) | channels[2].Apply(pixel) |
            channels[3].Apply(pixel)) |
           orMask;
  }
};

template <size_t Bytes>
inline uint32_t Read(const uint8_t* at) {
  if constexpr (Bytes == 1) return at[0];
  if constexpr (Bytes == 2) { uint16_t v; std::memcpy(&v, at, 2); return v; }
  if constexpr (Bytes == 3) return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
  if constexpr (Bytes == 4) { uint32_t v; std::memcpy(&v, at, 4); return v; }
}

template <size_t Bytes>
inline void Write(uint8_t* at, uint32_t value) {
  if constexpr (Bytes == 1) at[0] = uint8_t(value);
  if constexpr (Bytes == 2) { const uint16_t v = uint16_t(value); std::memcpy(at, &v, 2); }
  if constexpr (Bytes == 3) { at[0] = uint8_t(value); at[1] = uint8_t(value >> 8); at[2] = uint8_t(value >> 16); }
  if constexpr (Bytes == 4) std::memcpy(at, &value, 4);
}

struct Area {
  int32_t width = 0;
  int32_t height = 0;
};

Area OverlapArea(const CSurface& a, const CSurface& b) {
  Area area{std::min(a.width, b.width), std::min(a.height, b.height)};
  if (area.width < 0) area.width = 0;
  if (area.height < 0) area.height = 0;
  return area;
}

// One pixel of a row written by the rule from the source pixel at its
// place; a rule of two arguments also gets the pixel it replaces.
template <size_t SourceBytes, size_t DestinationBytes, class Rule>
inline void MapPixel(uint8_t* to, const uint8_t* from, const Rule& rule) {
  if constexpr (std::is_invocable_v<Rule, uint32_t, uint32_t>)
    Write<DestinationBytes>(to, rule(Read<SourceBytes>(from), Read<DestinationBytes>(to)));
  else
    Write<DestinationBytes>(to, rule(Read<SourceBytes>(from)));
}

// A row's pixels by the rule, in blocks of 16 and then the rest one by one.
// GCC at -O2 (its very cheap cost model) vectorises only a loop that needs
// no scalar remainder and no run-time check for overlapping rows: a block's
// count is known, and the rows are restrict pointers (no conversion writes
// the rows it reads). The rule comes by value: a referenced one could be
// aliased by the byte stores, which would reload it for every pixel.
template <size_t SourceBytes, size_t DestinationBytes, class Rule>
inline void MapRow(uint8_t* __restrict to, const uint8_t* __restrict from, size_t count, const Rule rule) {
  constexpr size_t kBlock = 16;
  for (size_t block = count / kBlock; block > 0; --block) {
    for (size_t x = 0; x < kBlock; ++x)
      MapPixel<SourceBytes, DestinationBytes>(to + DestinationBytes * x, from + SourceBytes * x, rule);
    to += DestinationBytes * kBlock;
    from += SourceBytes * kBlock;
  }
  for (size_t x = 0; x < count % kBlock; ++x)
    MapPixel<SourceBytes, DestinationBytes>(to + DestinationBytes * x, from + SourceBytes * x, rule);
}

template <size_t SourceBytes, size_t DestinationBytes, class Rule>
void MapRows(CSurface& destination, const CSurface& source, Area area, const Rule rule) {
  for (int32_t y = 0; y < area.height; ++y)
    MapRow<SourceBytes, DestinationBytes>(destination.Row(y), source.Row(y), size_t(area.width), rule);
}

template <size_t SourceBytes, size_t DestinationBytes, bool Keyed>
void ConvertRowsKeyed(CSurface& destination, const CSurface& source, Area area, const Converter converter) {
  MapRows<SourceBytes, DestinationBytes>(destination, source, area,
                                         [converter](uint32_t p) { return converter.Convert<Keyed>(p); });
}

// Conversions whose shifts all go one way: 32 to 16 bits and back, 32 bits
// into 32 bits with alpha, keyed or not, and most others. Each channel is
// one shift and a mask (the source mask shifted into the destination one),
// so a pixel costs what a loop written for the two formats would.
struct ShiftConverter {
  uint32_t shift[4] = {};
  uint32_t mask[4] = {};
  uint32_t orMask = 0;
  bool left = false;  // the shifts go left (widening), else right
  bool keyed = false;
  uint32_t key = 0;
  int channels = 0;

  // False when the shifts go both ways (or a key meets alpha). Channels moved by the same shift
  // share one mask: pixels of one layout with and without alpha (keyed
  // sprites) then cost one mask for all of their channels.
  bool From(const Converter& c) {
    bool right = false;
    for (int i = 0; i < 4; ++i) {
      const FastChannel& channel = c.channels[i];
      const uint32_t moved = (channel.sourceMask >> channel.right << channel.left) & channel.destinationMask;
      if (moved == 0) continue;
      left |= channel.left != 0;
      right |= channel.right != 0;
      const uint32_t by = channel.left | channel.right;  // one of the two is 0
      int j = 0;
      while (j < channels && shift[j] != by) ++j;
      if (j == channels) shift[channels++] = by;
      mask[j] |= moved;
    }
    orMask = c.orMask;
    keyed = c.keyed;
    key = c.key;
    return !(left && right) && !(keyed && channels > 3);
  }

  // Channels: how many the loop computes, at least `channels`.
  template <bool Left, bool Keyed, int Channels>
  uint32_t Convert(uint32_t p) const {
    // Written out channel by channel: a loop over them would be a loop
    // inside the pixel loop, which GCC at -O2 neither unrolls nor vectorises.
    const auto channel = [p, this](int i) { return (Left ? p << shift[i] : p >> shift[i]) & mask[i]; };
    const uint32_t value = orMask | channel(0) | (Channels > 1 ? channel(1) | channel(2) : 0) |
                           (Channels > 3 ? channel(3) : 0);
    return Keyed && p == key ? 0 : value;
  }
};

// x8r8g8b8 to r5g6b5, the display's 16-bit format: the same rule with the
// shifts known to the compiler.
constexpr ShiftConverter kTo565 = {{8, 5, 3, 0}, {0xF800, 0x07E0, 0x001F, 0}, 0, false, false, 0, 3};

bool operator==(const ShiftConverter& a, const ShiftConverter& b) {
  for (int i = 0; i < 4; ++i)
    if (a.shift[i] != b.shift[i] || a.mask[i] != b.mask[i]) return false;
  return a.orMask == b.orMask && a.left == b.left && a.keyed == b.keyed && a.key == b.key && a.channels == b.channels;
}

template <size_t SourceBytes, size_t DestinationBytes, bool Left, bool Keyed, int Channels, bool To565 = false>
void ShiftRows(CSurface& destination, const CSurface& source, Area area, const ShiftConverter given) {
  const ShiftConverter c = To565 ? kTo565 : given;
  MapRows<SourceBytes, DestinationBytes>(destination, source, area,
                                         [c](uint32_t p) { return c.Convert<Left, Keyed, Channels>(p); });
}

// One channel or three, keyed or not (sources without alpha), or four.
template <size_t SourceBytes, size_t DestinationBytes, bool Left>
void ShiftRowsOneWay(CSurface& destination, const CSurface& source, Area area, const ShiftConverter& c) {
  if (c.channels <= 1) {
    if (c.keyed) ShiftRows<SourceBytes, DestinationBytes, Left, true, 1>(destination, source, area, c);
    else ShiftRows<SourceBytes, DestinationBytes, Left, false, 1>(destination, source, area, c);
  } else if (c.channels <= 3) {
    if (c.keyed) ShiftRows<SourceBytes, DestinationBytes, Left, true, 3>(destination, source, area, c);
    else ShiftRows<SourceBytes, DestinationBytes, Left, false, 3>(destination, source, area, c);
  } else {
    ShiftRows<SourceBytes, DestinationBytes, Left, false, 4>(destination, source, area, c);
  }
}

template <size_t SourceBytes, size_t DestinationBytes>
void ConvertRowsByShifts(CSurface& destination, const CSurface& source, Area area, const ShiftConverter& c) {
  if constexpr (SourceBytes == 4 && DestinationBytes == 2)
    if (c == kTo565) return ShiftRows<4, 2, false, false, 3, true>(destination, source, area, c);
  if (c.left) ShiftRowsOneWay<SourceBytes, DestinationBytes, true>(destination, source, area, c);
  else ShiftRowsOneWay<SourceBytes, DestinationBytes, false>(destination, source, area, c);
}

// The loops have no branch and can be vectorised. The shift rules serve the
// 16- and 32-bit formats, the pictures' and the display's.
template <size_t SourceBytes, size_t DestinationBytes>
void ConvertRows(CSurface& destination, const CSurface& source, Area area, const Converter& converter) {
  constexpr bool kWords = (SourceBytes == 2 || SourceBytes == 4) && (DestinationBytes == 2 || DestinationBytes == 4);
  if constexpr (kWords) {
    ShiftConverter shifts;
    if (shifts.From(converter)) return ConvertRowsByShifts<SourceBytes, DestinationBytes>(destination, source, area, shifts);
  }
  if (converter.keyed)
    ConvertRowsKeyed<SourceBytes, DestinationBytes, true>(destination, source, area, converter);
  else
    ConvertRowsKeyed<SourceBytes, DestinationBytes, false>(destination, source, area, converter);
}

template <size_t SourceBytes>
void ConvertRowsTo(size_t destinationBytes, CSurface& destination, const CSurface& source, Area area,
                   const Converter& converter) {
  switch (destinationBytes) {
    case 1: ConvertRows<SourceBytes, 1>(destination, source, area, converter); break;
    case 2: ConvertRows<SourceBytes, 2>(destination, source, area, converter); break;
    case 3: ConvertRows<SourceBytes, 3>(destination, source, area, converter); break;
    case 4: ConvertRows<SourceBytes, 4>(destination, source, area, converter); break;
    default: break;
  }
}

// 24-bit pixels into 32 bits of the same channel layout: four pixels from
// three words of little-endian memory, a few shifts each, where a pixel read
// byte by byte would cost three loads.
void WidenRow24(uint8_t* __restrict to, const uint8_t* __restrict from, size_t count, uint32_t orMask) {
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t group = count / 4; group > 0; --group) {
      const uint32_t a = Read<4>(from), b = Read<4>(from + 4), c = Read<4>(from + 8);
      Write<4>(to, (a & 0xFFFFFF) | orMask);
      Write<4>(to + 4, ((a >> 24 | b << 8) & 0xFFFFFF) | orMask);
      Write<4>(to + 8, ((b >> 16 | c << 16) & 0xFFFFFF) | orMask);
      Write<4>(to + 12, c >> 8 | orMask);
      from += 12;
      to += 16;
    }
    count %= 4;
  }
  for (size_t x = 0; x < count; ++x) Write<4>(to + 4 * x, Read<3>(from + 3 * x) | orMask);
}

void ConvertRgb(CSurface& destination, const CSurface& source, Area area, bool keyFlag, uint32_t key) {
  const CPixelFormatRow& s = source.format.Row();
  const CPixelFormatRow& d = destination.format.Row();
  const size_t sourceBytes = s.bits / 8;
  const size_t destinationBytes = d.bits / 8;
  if (s.bits % 8 != 0 || d.bits % 8 != 0) return;
  Converter converter;
  for (int i = 0; i < 3; ++i) converter.channels[i] = FastChannel(s.masks[i], d.masks[i]);
  const bool sourceAlpha = (s.flags & PF_ALPHA) != 0;
  const bool destinationAlpha = (d.flags & PF_ALPHA) != 0;
  if (sourceAlpha && destinationAlpha) {
    converter.channels[3] = FastChannel(s.masks[3], d.masks[3]);
  } else if (!sourceAlpha) {
    converter.orMask = destinationAlpha ? d.masks[3] : 0;
    converter.keyed = keyFlag;
    converter.key = key;
  }
  // 24-bit pixels into 32-bit ones of the same channel layout (the faces of
  // panoramas, pictures): the channels are copied as they stand.
  const bool sameChannels = s.masks[0] == d.masks[0] && s.masks[1] == d.masks[1] && s.masks[2] == d.masks[2] &&
                            (s.masks[0] | s.masks[1] | s.masks[2]) == 0xFFFFFFu;
  if (sourceBytes == 3 && destinationBytes == 4 && sameChannels && !sourceAlpha && !converter.keyed) {
    for (int32_t y = 0; y < area.height; ++y)
      WidenRow24(destination.Row(y), source.Row(y), size_t(area.width), converter.orMask);
    return;
  }
  switch (sourceBytes) {
    case 1: ConvertRowsTo<1>(destinationBytes, destination, source, area, converter); break;
    case 2: ConvertRowsTo<2>(destinationBytes, destination, source, area, converter); break;
    case 3: ConvertRowsTo<3>(destinationBytes, destination, source, area, converter); break;
    case 4: ConvertRowsTo<4>(destinationBytes, destination, source, area, converter); break;
    default: break;
  }
}

template <size_t IndexBytes, size_t DestinationBytes>
void MapIndices(CSurface& destination, const CSurface& source, Area area, const std::vector<uint32_t>& table) {
  for (int32_t y = 0; y < area.height; ++y) {
    const uint8_t* from = source.Row(y);
    uint8_t* to = destination.Row(y);
    for (int32_t x = 0; x < area.width; ++x) {
      Write<DestinationBytes>(to, table[Read<IndexBytes>(from)]);
      from += IndexBytes;
      to += DestinationBytes;
    }
  }
}

template <size_t IndexBytes>
void MapIndicesTo(size_t destinationBytes, CSurface& destination, const CSurface& source, Area area,
                  const std::vector<uint32_t>& table) {
  switch (destinationBytes) {
    case 1: MapIndices<IndexBytes, 1>(destination, source, area, table); break;
    case 2: MapIndices<IndexBytes, 2>(destination, source, area, table); break;
    case 3: MapIndices<IndexBytes, 3>(destination, source, area, table); break;
    case 4: MapIndices<IndexBytes, 4>(destination, source, area, table); break;
    default: break;
  }
}

// Palette sources: every possible index is converted once into a table, so
// the pixel loop is a lookup. Indices past the palette's entries read as the
// entry value 0 instead of reading past the palette.
void ConvertPalette(CSurface& destination, const CSurface& source, const CSurface& palette, Area area,
                    bool keyFlag, uint32_t key) {
  const CPixelFormatRow& s = source.format.Row();
  const CPixelFormatRow& d = destination.format.Row();
  const CPixelFormatRow& p = palette.format.Row();
  const uint32_t paletteBits = p.bits;
  if (paletteBits != 8 && paletteBits != 16 && paletteBits != 24 && paletteBits != 32) return;
  if (s.bits != 8 && s.bits != 16) return;
  const size_t destinationBytes = d.bits / 8;
  if (d.bits % 8 != 0 || destinationBytes == 0) return;

  const size_t indices = size_t(1) << s.bits;
  const size_t entries = (palette.data != nullptr && palette.height > 0 && palette.width > 0)
                             ? std::min<size_t>(size_t(palette.width), indices)
                             : 0;
  FastChannel rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = FastChannel(p.masks[i], d.masks[i]);
  const bool rawCopy = destination.format == palette.format && !keyFlag;
  std::vector<uint32_t> table(indices, 0);
  for (size_t raw = 0; raw < indices; ++raw) {
    const size_t i = raw & s.masks[0];
    const uint32_t entry = i < entries ? LoadPixel(palette.PixelAddress(int32_t(i), 0), paletteBits) : 0;
    const uint32_t colour = rgb[0].Apply(entry) | rgb[1].Apply(entry) | rgb[2].Apply(entry);
    if (rawCopy) {
      table[raw] = entry;
    } else if ((s.flags & PF_ALPHA) && keyFlag) {
      table[raw] = colour;
    } else if (i == key) {
      // Without a key the key is 0: index 0 is the transparent index.
      table[raw] = 0;
    } else {
      table[raw] = colour | d.masks[3];
    }
  }
  if (s.bits == 8) MapIndicesTo<1>(destinationBytes, destination, source, area, table);
  else MapIndicesTo<2>(destinationBytes, destination, source, area, table);
}

void PlainCopy(CSurface& destination, const CSurface& source, Area area) {
  const size_t bytesPerPixel = source.BytesPerPixel();
  if (bytesPerPixel == 0 || source.format.GetBitsPerPixel() % 8 != 0) return;
  const size_t rowBytes = size_t(area.width) * bytesPerPixel;
  if (destination.pitch == source.pitch && source.pitch == area.width) {
    std::memmove(destination.data, source.data, rowBytes * size_t(area.height));
    return;
  }
  for (int32_t y = 0; y < area.height; ++y) std::memmove(destination.Row(y), source.Row(y), rowBytes);
}

uint32_t ClampedDepth(float depth, double scale) {
  // Depths outside 0..1 (and NaN) are clamped so that the integer
  // conversion stays defined; 1.0 gives 2^31, which an unsigned word holds.
  double value = std::isnan(depth) ? 0.0 : std::clamp(double(depth), 0.0, 1.0);
  return uint32_t(uint64_t(value * scale));
}

uint16_t PackFloatingDepth(uint32_t v) {
  if (v == 0) return 0;
  const uint32_t e = 31 - uint32_t(std::countl_zero(v));
  uint32_t mantissa;
  if (e >= 11) mantissa = (v >> (e - 11)) & 0x7FF;
  else mantissa = (v & ((1u << e) - 1)) << (11 - e);
  return uint16_t(e << 11 | mantissa);
}

}  // namespace

void ConvertPixels(CSurface& destination, const CSurface& source, const CSurface* palette, bool keyFlag,
                   uint32_t key) {
  if (destination.data == nullptr || source.data == nullptr) return;
  const Area area = OverlapArea(destination, source);
  if (area.width == 0 || area.height == 0) return;
  const uint32_t sourceFlags = source.format.GetFlags();
  const uint32_t destinationFlags = destination.format.GetFlags();
  if (destination.format == source.format && !keyFlag) {
    PlainCopy(destination, source, area);
  } else if ((sourceFlags & PF_RGB) && (destinationFlags & PF_RGB)) {
    ConvertRgb(destination, source, area, keyFlag, key);
  } else if (palette != nullptr && palette->format.Has(PF_RGB) && (sourceFlags & PF_PALETTE) &&
             (destinationFlags & PF_RGB)) {
    ConvertPalette(destination, source, *palette, area, keyFlag, key);
  } else if ((sourceFlags & PF_DEPTH) && (destinationFlags & PF_DEPTH)) {
    ConvertDepthSurface(destination, source);
  }
}

void ConvertSurface(CSurface& destination, CSurface& source) { ConvertSurface(destination, source, false, 0); }

void ConvertSurfaceColorKey(CSurface& destination, CSurface& source, uint32_t key) {
  ConvertSurface(destination, source, true, key);
}

void ConvertSurface(CSurface& destination, CSurface& source, bool keyFlag, uint32_t key) {
  CSurfaceLock destinationLock(destination, CSurface::kLockWrite);
  CSurfaceLock sourceLock(source, CSurface::kLockRead);
  ConvertPixels(destination, source, nullptr, keyFlag, key);
}

void ConvertSurfacePalette(CSurface& destination, CSurface& source, CSurface& palette) {
  ConvertSurfacePalette(destination, source, palette, false, 0);
}

void ConvertSurfacePaletteColorKey(CSurface& destination, CSurface& source, CSurface& palette, uint32_t key) {
  ConvertSurfacePalette(destination, source, palette, true, key);
}

void ConvertSurfacePalette(CSurface& destination, CSurface& source, CSurface& palette, bool keyFlag,
                           uint32_t key) {
  CSurfaceLock destinationLock(destination, CSurface::kLockWrite);
  CSurfaceLock sourceLock(source, CSurface::kLockRead);
  CSurfaceLock paletteLock(palette, CSurface::kLockRead);
  ConvertPixels(destination, source, &palette, keyFlag, key);
}

void ConvertDepthSurface(CSurface& destination, const CSurface& source) {
  if (destination.data == nullptr || source.data == nullptr) return;
  const Area area = OverlapArea(destination, source);
  const bool sourceZ = source.format.Has(PF_ENGINE_DEPTH);
  const bool destinationZ = destination.format.Has(PF_ENGINE_DEPTH);
  const uint32_t sourceBits = source.format.GetBitsPerPixel();
  const uint32_t destinationBits = destination.format.GetBitsPerPixel();
  if (sourceZ && destinationZ) return;
  if (sourceBits != 32) return;
  auto depthAt = [&](int32_t x, int32_t y) {
    float depth;
    std::memcpy(&depth, source.PixelAddress(x, y), 4);
    return depth;
  };
  if (!sourceZ && destinationZ) {
    if (destinationBits != 32 && destinationBits != 16) return;
    for (int32_t y = 0; y < area.height; ++y) {
      for (int32_t x = 0; x < area.width; ++x) {
        const float depth = depthAt(x, y);
        if (destinationBits == 32) StorePixel(destination.PixelAddress(x, y), 32, ClampedDepth(depth, 2147483648.0));
        else StorePixel(destination.PixelAddress(x, y), 16, ClampedDepth(depth, 65535.0));
      }
    }
    return;
  }
  if (destinationBits != 16) return;
  for (int32_t y = 0; y < area.height; ++y) {
    for (int32_t x = 0; x < area.width; ++x) {
      StorePixel(destination.PixelAddress(x, y), 16, PackFloatingDepth(ClampedDepth(depthAt(x, y), 2147483648.0)));
    }
  }
}

namespace {

// Pixels equal to the key keep the destination's: the pixel is written back
// rather than skipped, which lets the loop be vectorised.
template <size_t Bytes>
void KeyedRectCopy(CSurface& destination, int32_t dx, int32_t dy, const CSurface& source, int32_t sx, int32_t sy,
                   int32_t width, int32_t height, uint32_t key) {
  for (int32_t y = 0; y < height; ++y)
    MapRow<Bytes, Bytes>(destination.PixelAddress(dx, dy + y), source.PixelAddress(sx, sy + y), size_t(width),
                         [key](uint32_t value, uint32_t kept) { return value != key ? value : kept; });
}

}  // namespace

void ConvertSurfaceRect(CSurface& destination, const CRectangle& destinationRect, CSurface& source,
                        const CRectangle& sourceRect, const uint32_t& keyColour) {
  CSurfaceLock destinationLock(destination, CSurface::kLockWrite);
  CSurfaceLock sourceLock(source, CSurface::kLockRead);
  if (destination.data == nullptr || source.data == nullptr) return;
  if (!destination.format.Has(PF_RGB) || !source.format.Has(PF_RGB)) return;
  const uint32_t bits = source.format.GetBitsPerPixel();
  const uint32_t destinationBits = destination.format.GetBitsPerPixel();
  if ((bits != 16 && bits != 32) || (destinationBits != 16 && destinationBits != 32)) return;
  const CSourceRect d = IntersectRectangles(destinationRect, SurfaceBounds(destination));
  const CSourceRect s = IntersectRectangles(sourceRect, SurfaceBounds(source));
  if (!d.valid || !s.valid) return;
  const uint32_t key = ColorToPixel(source.format, keyColour);
  if (!(destination.format == source.format)) return;
  // What was cut from the top or left of one rectangle is skipped in the
  // other as well, so the copy stays aligned with the rectangles asked for.
  const int64_t cutLeft = std::max<int64_t>(int64_t(d.rect.left) - destinationRect.left,
                                            int64_t(s.rect.left) - sourceRect.left);
  const int64_t cutTop = std::max<int64_t>(int64_t(d.rect.top) - destinationRect.top,
                                           int64_t(s.rect.top) - sourceRect.top);
  const int64_t dx = int64_t(destinationRect.left) + cutLeft, dy = int64_t(destinationRect.top) + cutTop;
  const int64_t sx = int64_t(sourceRect.left) + cutLeft, sy = int64_t(sourceRect.top) + cutTop;
  const int64_t width = std::min(int64_t(d.rect.right) - dx + 1, int64_t(s.rect.right) - sx + 1);
  const int64_t height = std::min(int64_t(d.rect.bottom) - dy + 1, int64_t(s.rect.bottom) - sy + 1);
  if (width <= 0 || height <= 0) return;
  if (bits == 16) {
    KeyedRectCopy<2>(destination, int32_t(dx), int32_t(dy), source, int32_t(sx), int32_t(sy), int32_t(width),
                     int32_t(height), key);
  } else {
    KeyedRectCopy<4>(destination, int32_t(dx), int32_t(dy), source, int32_t(sx), int32_t(sy), int32_t(width),
                     int32_t(height), key);
  }
}
