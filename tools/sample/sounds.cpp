/*
 * Synthesises the sample's sounds as 16-bit mono PCM. Voice counts syllables with Syllables and
 * makes one pitched chirp per syllable. Its random choices come from a generator seeded by a hash
 * of the text, so a line always sounds the same. AddVoices encodes a voice for each entry that
 * names one, then writes the shared placeholder. Bell and Tick make pieces that MixInto sums into
 * a track.
 */
#include "tools/sample/sounds.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "tools/audio/sound_files.h"

namespace sample {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr char kPlaceholderName[] = "BLABLA.WAV";

// The syllables of each word: its groups of vowels, at least one.
std::vector<int32_t> Syllables(const std::string& text) {
  std::vector<int32_t> words;
  int32_t count = 0;
  bool inWord = false, inVowel = false;
  for (char raw : text + " ") {
    const char c = char(std::tolower(static_cast<unsigned char>(raw)));
    if (std::isalpha(static_cast<unsigned char>(c))) {
      const bool vowel = std::string("aeiouy").find(c) != std::string::npos;
      if (vowel && !inVowel) ++count;
      inVowel = vowel;
      inWord = true;
    } else if (inWord) {
      words.push_back(std::max(count, 1));
      count = 0;
      inWord = inVowel = false;
    }
  }
  return words;
}

}  // namespace

void MixInto(std::vector<int16_t>& track, const std::vector<int16_t>& sound, size_t at) {
  // The track grows with silence when the sound runs past its end. Sums are clamped, not wrapped.
  if (track.size() < at + sound.size()) track.resize(at + sound.size(), 0);
  for (size_t i = 0; i < sound.size(); ++i) {
    const int32_t sum = int32_t(track[at + i]) + int32_t(sound[i]);
    track[at + i] = int16_t(std::clamp(sum, -32768, 32767));
  }
}

std::vector<int16_t> Voice(const std::string& text, const std::string& voiceName) {
  const double base = voiceName.rfind("Clockmaker", 0) == 0 ? 125.0 : 210.0;
  std::vector<int16_t> pcm(size_t(kSoundRate / 10), 0);  // a breath first
  // An FNV-1a hash of the text seeds a linear congruential generator. next keeps the top 24 bits,
  // giving a value in [0,1).
  uint32_t seed = 2166136261u;
  for (char c : text) seed = (seed ^ uint8_t(c)) * 16777619u;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24);  // 0 .. 1
  };
  const std::vector<int32_t> words = Syllables(text);
  for (size_t w = 0; w < words.size(); ++w) {
    for (int32_t s = 0; s < words[w]; ++s) {
      // A chirp: the pitch glides from its start to its end while the
      // sound swells and fades; the last word of a line falls.
      const double seconds = 0.11 + 0.07 * next();
      // With base 210, a syllable starts between 189 and 262.5 Hz. On the last word it ends at 0.8
      // of that.
      const double from = base * (0.9 + 0.35 * next());
      const double to = w + 1 == words.size() ? from * 0.8 : from * (0.9 + 0.25 * next());
      // Lasts 0.11–0.18 s, i.e. 2425–3969 samples at 22050 Hz.
      const size_t length = size_t(seconds * kSoundRate);
      std::vector<int16_t> chirp(length);
      double phase = 0.0;
      for (size_t i = 0; i < length; ++i) {
        const double t = double(i) / double(length);
        // Phase is accumulated per sample, so the gliding pitch stays continuous.
        phase += kTwoPi * (from + (to - from) * t) / kSoundRate;
        const double envelope = std::sin(3.141592653589793 * t);
        const double wave = std::sin(phase) + 0.45 * std::sin(2 * phase) + 0.2 * std::sin(3 * phase);
        // The envelope is at most 1 and the wave stays under 1.65, so peaks stay below about 11550
        // and fit in 16 bits.
        chirp[i] = int16_t(7000.0 * envelope * wave);
      }
      pcm.insert(pcm.end(), chirp.begin(), chirp.end());
      // There are 30 ms of silence after each syllable, 80 ms after each word, and 200 ms at the
      // end.
      pcm.insert(pcm.end(), size_t(kSoundRate * 0.03), 0);
    }
    pcm.insert(pcm.end(), size_t(kSoundRate * 0.08), 0);
  }
  pcm.insert(pcm.end(), size_t(kSoundRate / 5), 0);
  return pcm;
}

bool AddVoices(const std::vector<tools::StringEntry>& entries, std::map<std::string, std::vector<uint8_t>>& files,
               std::string& error) {
  for (const tools::StringEntry& entry : entries) {
    // Entries with no voice, or naming the placeholder, get no file of their own.
    if (entry.second.empty() || entry.second == kPlaceholderName) continue;
    std::vector<uint8_t> ogg = tools::OggFile(Voice(entry.main, entry.second), kSoundRate, 1);
    if (ogg.empty()) {
      error = "cannot encode the voice " + entry.second;
      return false;
    }
    files["OGG\\" + entry.second + ".ogg"] = std::move(ogg);
  }
  // Written on every call, even with no entries.
  files["wav\\Blabla.wav"] = tools::WavFile(tools::Pcm16(Voice("bla bla bla", "")), kSoundRate, 16, 1);
  return true;
}

std::vector<int16_t> Bell(double frequency, double seconds, double amplitude) {
  static const double kPartials[][2] = {{1.0, 1.0}, {2.0, 0.5}, {2.76, 0.35}, {5.4, 0.15}};
  std::vector<int16_t> pcm(size_t(seconds * kSoundRate));
  for (size_t i = 0; i < pcm.size(); ++i) {
    const double t = double(i) / kSoundRate;
    double value = 0.0;
    for (const auto& [ratio, weight] : kPartials)
      value += weight * std::exp(-t * 2.5 * ratio) * std::sin(kTwoPi * frequency * ratio * t);
    // Each partial decays at 2.5·ratio per second, so the higher ones fade first. The weights sum
    // to 2, hence the halving.
    pcm[i] = int16_t(std::clamp(amplitude * value / 2.0, -32767.0, 32767.0));
  }
  return pcm;
}

std::vector<int16_t> Tick(double amplitude) {
  std::vector<int16_t> pcm(size_t(kSoundRate * 0.03));
  // The fixed seed makes every tick identical.
  uint32_t noise = 12345u;
  for (size_t i = 0; i < pcm.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const double t = double(i) / kSoundRate;
    // Fifteen bits recentred give noise in [-1,1). Over the 661 samples the decay falls to about
    // e^-6.
    const double n = double(int32_t(noise >> 16 & 0x7FFF) - 16384) / 16384.0;
    pcm[i] = int16_t(amplitude * std::exp(-t * 200.0) * (0.6 * n + 0.4 * std::sin(kTwoPi * 3000.0 * t)));
  }
  return pcm;
}

}  // namespace sample
