// A 1024 x 768 surface: the same-format blit against memcpy of the same
// bytes, and the x8r8g8b8 to r5g6b5 conversion against a plain loop that
// rounds the same way (each channel's low bits dropped).
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/render/blit.h"
#include "engine/render/convert.h"

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

void Prepare(CMemorySurface& surface) {
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x)
      StorePixel(surface.PixelAddress(x, y), 32, uint32_t(x * 2654435761u ^ y));
}

void BM_Memcpy(benchmark::State& state) {
  CMemorySurface source(kWidth, kHeight, CPixelFormat::X8R8G8B8), destination(kWidth, kHeight, CPixelFormat::X8R8G8B8);
  Prepare(source);
  const size_t bytes = size_t(kWidth) * kHeight * 4;
  for (auto _ : state) {
    std::memcpy(destination.data, source.data, bytes);
    benchmark::DoNotOptimize(destination.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_SameFormatBlit(benchmark::State& state) {
  CMemorySurface source(kWidth, kHeight, CPixelFormat::X8R8G8B8), destination(kWidth, kHeight, CPixelFormat::X8R8G8B8);
  Prepare(source);
  for (auto _ : state) {
    CBlitParams(&destination, &source, 0).Blit();
    benchmark::DoNotOptimize(destination.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// Rows addressed one by one: a sub-rectangle one pixel narrower.
void BM_SameFormatBlitRows(benchmark::State& state) {
  CMemorySurface source(kWidth, kHeight, CPixelFormat::X8R8G8B8), destination(kWidth, kHeight, CPixelFormat::X8R8G8B8);
  Prepare(source);
  const CRectangle area = CRectangle::FromLTRB(0, 0, kWidth - 2, kHeight - 1);
  for (auto _ : state) {
    CBlitParams(&destination, area, &source, area, 0).Blit();
    benchmark::DoNotOptimize(destination.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (kWidth - 1) * kHeight * 4);
}

void BM_ConvertX8R8G8B8ToR5G6B5(benchmark::State& state) {
  CMemorySurface source(kWidth, kHeight, CPixelFormat::X8R8G8B8), destination(kWidth, kHeight, CPixelFormat::R5G6B5);
  Prepare(source);
  for (auto _ : state) {
    ConvertSurface(destination, source);
    benchmark::DoNotOptimize(destination.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// The anchor of the conversion: the fixed shifts of x8r8g8b8 to r5g6b5 in
// one loop over the whole picture.
void BM_PlainLoopX8R8G8B8ToR5G6B5(benchmark::State& state) {
  CMemorySurface source(kWidth, kHeight, CPixelFormat::X8R8G8B8), destination(kWidth, kHeight, CPixelFormat::R5G6B5);
  Prepare(source);
  const size_t count = size_t(kWidth) * kHeight;
  for (auto _ : state) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(source.data);
    uint16_t* to = reinterpret_cast<uint16_t*>(destination.data);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t p = from[i];
      to[i] = uint16_t((p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F));
    }
    benchmark::DoNotOptimize(destination.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_SameFormatBlit);
BENCHMARK(BM_SameFormatBlitRows);
BENCHMARK(BM_ConvertX8R8G8B8ToR5G6B5);
BENCHMARK(BM_PlainLoopX8R8G8B8ToR5G6B5);
