// The engine's pixel loops on a 1024 x 768 picture, each against its anchor:
// the same-format blit against memcpy of the same bytes, the conversions,
// the keyed copy and the fill against a plain loop written for the one pair
// of formats (over the whole picture, its count known to the compiler).
//
// Each benchmark gives ours_us, anchor_us and their ratio from one run
// (bench::SideBySide); target: a ratio about 1 or lower in every optimised
// build type.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/support/side_by_side.h"
#include "engine/render/blit.h"
#include "engine/render/convert.h"

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr size_t kPixels = size_t(kWidth) * kHeight;
constexpr uint32_t kKey = 0x00FF00FF;

// Varied pixels, one in eight equal to the key.
void Prepare(CMemorySurface& surface) {
  const uint32_t bits = surface.format.GetBitsPerPixel();
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x)
      StorePixel(surface.PixelAddress(x, y), bits, x % 8 == 3 ? kKey : uint32_t(x * 2654435761u ^ y));
}

// A source and a destination picture of the given formats.
struct Pictures {
  CMemorySurface source, destination;
  Pictures(CPixelFormat from, CPixelFormat to) : source(kWidth, kHeight, from), destination(kWidth, kHeight, to) {
    Prepare(source);
    Prepare(destination);
  }
  template <class T>
  const T* From() const {
    return reinterpret_cast<const T*>(source.data);
  }
  template <class T>
  T* To() const {
    return reinterpret_cast<T*>(destination.data);
  }
};

template <class Ours, class Anchor>
void AgainstTheAnchor(benchmark::State& state, const Pictures& pictures, Ours ours, Anchor anchor) {
  bench::SideBySide(
      state, "us",
      [&] {
        ours();
        benchmark::DoNotOptimize(pictures.destination.data);
      },
      [&] {
        anchor();
        benchmark::DoNotOptimize(pictures.destination.data);
      });
}

void BM_SameFormatBlit(benchmark::State& state) {
  Pictures p(CPixelFormat::X8R8G8B8, CPixelFormat::X8R8G8B8);
  AgainstTheAnchor(
      state, p, [&] { CBlitParams(&p.destination, &p.source, 0).Blit(); },
      [&] { std::memcpy(p.destination.data, p.source.data, kPixels * 4); });
}

// Rows addressed one by one: a sub-rectangle one pixel narrower.
void BM_SameFormatBlitRows(benchmark::State& state) {
  Pictures p(CPixelFormat::X8R8G8B8, CPixelFormat::X8R8G8B8);
  const CRectangle area = CRectangle::FromLTRB(0, 0, kWidth - 2, kHeight - 1);
  AgainstTheAnchor(
      state, p, [&] { CBlitParams(&p.destination, area, &p.source, area, 0).Blit(); },
      [&] {
        for (int32_t y = 0; y < kHeight; ++y) std::memcpy(p.destination.Row(y), p.source.Row(y), (kWidth - 1) * 4);
      });
}

// 32 to 16 bits, the display's format: each channel's low bits dropped.
void BM_ConvertX8R8G8B8ToR5G6B5(benchmark::State& state) {
  Pictures p(CPixelFormat::X8R8G8B8, CPixelFormat::R5G6B5);
  AgainstTheAnchor(
      state, p, [&] { ConvertSurface(p.destination, p.source); },
      [&] {
        const uint32_t* from = p.From<uint32_t>();
        uint16_t* to = p.To<uint16_t>();
        for (size_t i = 0; i < kPixels; ++i) {
          const uint32_t c = from[i];
          to[i] = uint16_t((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
        }
      });
}

// 16 to 32 bits: each channel moved up, its low bits zero.
void BM_ConvertR5G6B5ToX8R8G8B8(benchmark::State& state) {
  Pictures p(CPixelFormat::R5G6B5, CPixelFormat::X8R8G8B8);
  AgainstTheAnchor(
      state, p, [&] { ConvertSurface(p.destination, p.source); },
      [&] {
        const uint16_t* from = p.From<uint16_t>();
        uint32_t* to = p.To<uint32_t>();
        for (size_t i = 0; i < kPixels; ++i) {
          const uint32_t c = from[i];
          to[i] = (c & 0xF800) << 8 | (c & 0x07E0) << 5 | (c & 0x001F) << 3;
        }
      });
}

// 24 to 32 bits (pictures and panorama faces).
void BM_ConvertR8G8B8ToX8R8G8B8(benchmark::State& state) {
  Pictures p(CPixelFormat::R8G8B8, CPixelFormat::X8R8G8B8);
  AgainstTheAnchor(
      state, p, [&] { ConvertSurface(p.destination, p.source); },
      [&] {
        const uint8_t* from = p.From<uint8_t>();
        uint32_t* to = p.To<uint32_t>();
        for (size_t i = 0; i < kPixels; ++i)
          to[i] = uint32_t(from[3 * i]) | uint32_t(from[3 * i + 1]) << 8 | uint32_t(from[3 * i + 2]) << 16;
      });
}

// A colour-keyed picture (sprites): the key becomes transparent black, the
// rest opaque.
void BM_ConvertX8R8G8B8ToA8R8G8B8Keyed(benchmark::State& state) {
  Pictures p(CPixelFormat::X8R8G8B8, CPixelFormat::A8R8G8B8);
  AgainstTheAnchor(
      state, p, [&] { ConvertSurfaceColorKey(p.destination, p.source, kKey); },
      [&] {
        const uint32_t* from = p.From<uint32_t>();
        uint32_t* to = p.To<uint32_t>();
        for (size_t i = 0; i < kPixels; ++i) to[i] = from[i] == kKey ? 0 : (from[i] & 0xFFFFFF) | 0xFF000000;
      });
}

// 8-bit palette indices to 32 bits through a table.
void BM_ConvertP8ToX8R8G8B8(benchmark::State& state) {
  Pictures p(CPixelFormat::P8, CPixelFormat::X8R8G8B8);
  CMemorySurface palette(256, 1, CPixelFormat::X8R8G8B8);
  Prepare(palette);
  std::vector<uint32_t> table(256);
  for (int32_t i = 0; i < 256; ++i) table[size_t(i)] = LoadPixel(palette.PixelAddress(i, 0), 32);
  AgainstTheAnchor(
      state, p, [&] { ConvertSurfacePalette(p.destination, p.source, palette); },
      [&] {
        const uint8_t* from = p.From<uint8_t>();
        uint32_t* to = p.To<uint32_t>();
        for (size_t i = 0; i < kPixels; ++i) to[i] = table[from[i]];
      });
}

// The keyed copy between rectangles of one format: key pixels left alone.
void BM_KeyedRectCopy(benchmark::State& state) {
  Pictures p(CPixelFormat::X8R8G8B8, CPixelFormat::X8R8G8B8);
  const CRectangle all = CRectangle::FromLTRB(0, 0, kWidth - 1, kHeight - 1);
  const uint32_t key = ColorToPixel(p.source.format, kKey);
  AgainstTheAnchor(
      state, p, [&] { ConvertSurfaceRect(p.destination, all, p.source, all, kKey); },
      [&] {
        const uint32_t* from = p.From<uint32_t>();
        uint32_t* to = p.To<uint32_t>();
        for (size_t i = 0; i < kPixels; ++i)
          if (from[i] != key) to[i] = from[i];
      });
}

// A rectangle filled with one colour, rows one pixel narrower than the picture.
void BM_FillRect(benchmark::State& state) {
  Pictures p(CPixelFormat::X8R8G8B8, CPixelFormat::X8R8G8B8);
  const CRectangle area = CRectangle::FromLTRB(0, 0, kWidth - 2, kHeight - 1);
  const uint32_t pixel = ColorToPixel(p.destination.format, 0x00336699);
  AgainstTheAnchor(
      state, p, [&] { FillSurfaceRect(p.destination, area, 0x00336699); },
      [&] {
        for (int32_t y = 0; y < kHeight; ++y) {
          uint32_t* row = reinterpret_cast<uint32_t*>(p.destination.Row(y));
          std::fill(row, row + kWidth - 1, pixel);
        }
      });
}

}  // namespace

BENCHMARK(BM_SameFormatBlit);
BENCHMARK(BM_SameFormatBlitRows);
BENCHMARK(BM_ConvertX8R8G8B8ToR5G6B5);
BENCHMARK(BM_ConvertR5G6B5ToX8R8G8B8);
BENCHMARK(BM_ConvertR8G8B8ToX8R8G8B8);
BENCHMARK(BM_ConvertX8R8G8B8ToA8R8G8B8Keyed);
BENCHMARK(BM_ConvertP8ToX8R8G8B8);
BENCHMARK(BM_KeyedRectCopy);
BENCHMARK(BM_FillRect);
