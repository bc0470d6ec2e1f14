// The house's notes (a media viewer page opened from the board on the
// hall's south wall), the gallery's pictures and the comic strip, drawn by
// code; the strip's sound track is synthesised.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

class CCanvas;

// The notes board on the hall's south wall (the face behind), inside the
// square of the level's "NotesBoard" zone: 256 x 192 pixels in the middle.
void FurnishHallSouth(CCanvas& canvas, int32_t face);

// The notes page's background, picture, quill, buttons and scroll bar; the
// menus' "Gallery" and "Comic strip" buttons; the gallery's pictures and
// thumbnails; the strip's panels and its sound track.
void DrawMediaArt(std::map<std::string, std::vector<uint8_t>>& pictures);

}  // namespace sample
