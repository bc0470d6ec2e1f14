// The sample's sounds, synthesised by code: the voices of the dialogue lines
// and the placeholder voice, and the pieces the cinematic's sound track is
// made of. 16-bit mono PCM at kSoundRate.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/files/strtable_writer.h"

namespace sample {

constexpr int32_t kSoundRate = 22050;

// A voice speaking the text: one chirp per syllable, pitched for the
// speaker (a voice name that begins with "Clockmaker" speaks low).
std::vector<int16_t> Voice(const std::string& text, const std::string& voiceName);

// The voices of a string listing's entries that name one, by engine name:
// "OGG\<voice>.ogg" (Ogg Vorbis, as the dialogue lines look them up), and
// the placeholder voice "wav\Blabla.wav" (RIFF WAVE) that stands in for a
// missing one. False with a message when a voice cannot be encoded.
bool AddVoices(const std::vector<tools::StringEntry>& entries, std::map<std::string, std::vector<uint8_t>>& files,
               std::string& error);

// A struck bell: a few inharmonic partials fading out over `seconds`.
std::vector<int16_t> Bell(double frequency, double seconds, double amplitude);
// The tick of a clock: a short click of noise and a high tone.
std::vector<int16_t> Tick(double amplitude);
// Adds `sound` into `track` from sample `at` on, clipping to 16 bits.
void MixInto(std::vector<int16_t>& track, const std::vector<int16_t>& sound, size_t at);

}  // namespace sample
