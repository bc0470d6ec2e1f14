// Mixing 32 playing voices, resampled, panned and at different volumes, into
// 44.1 kHz stereo. The "core_share" counter is the fraction of one core the
// mix takes in real time (the target is under 0.03).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"

namespace {

void MixThirtyTwoVoices(benchmark::State& state) {
  dsound::SetManualOutput(true);
  IDirectSound* ds = nullptr;
  DirectSoundCreate(nullptr, &ds, nullptr);
  DSBUFFERDESC primaryDesc{36, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
  IDirectSoundBuffer* primary = nullptr;
  ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr);
  WAVEFORMATEX mix{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  primary->SetFormat(&mix);

  const DWORD rates[] = {11025, 22050, 32000, 44100, 48000, 16000, 8000, 24000};
  std::vector<IDirectSoundBuffer*> voices;
  for (int i = 0; i < 32; ++i) {
    const WORD channels = static_cast<WORD>(1 + i % 2);
    const WORD bits = i % 5 == 0 ? 8 : 16;
    const DWORD rate = rates[i % 8];
    WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8u,
                   static_cast<WORD>(channels * bits / 8), bits, 0};
    const DWORD bytes = rate * f.nBlockAlign;  // one second
    DSBUFFERDESC d{36, 0x100E2, bytes, 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    ds->CreateSoundBuffer(&d, &b, nullptr);
    void *p1, *p2;
    DWORD n1, n2;
    b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
    for (DWORD k = 0; k < n1; ++k) static_cast<uint8_t*>(p1)[k] = static_cast<uint8_t>(k * 37 + i);
    b->Unlock(p1, n1, p2, n2);
    b->SetVolume(-100 * i);
    b->SetPan((i % 7 - 3) * 1500);
    b->SetFrequency(rate + static_cast<DWORD>(i * 13));
    b->Play(0, 0, DSBPLAY_LOOPING);
    voices.push_back(b);
  }
  const int frames = 1024;
  std::vector<int16_t> out(frames * 2);
  for (auto _ : state) {
    dsound::RenderManual(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  const double audioSeconds = static_cast<double>(state.iterations()) * frames / 44100.0;
  // Seconds of mixing per second of audio.
  state.counters["core_share"] =
      benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (auto* b : voices) b->Release();
  primary->Release();
  ds->Release();
}
BENCHMARK(MixThirtyTwoVoices)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
