// The sample's cinematic: the great clock of the hall striking midnight,
// an HNM movie drawn by code with a synthesised sound track, and its
// subtitles.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

// "Video\Midnight.hnm" and its subtitles "Video\Midnight.srt", by engine
// name; false with a message when the movie cannot be encoded.
bool AddCinematic(std::map<std::string, std::vector<uint8_t>>& files, std::string& error);

}  // namespace sample
