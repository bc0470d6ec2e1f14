// Writer of sprite files ("OSPR") and sprite-world files ("OSPW"), the
// layout platform/sprite/FORMAT.md describes, from 32-bit pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// Pixels 0xAARRGGBB, rows top first. Alpha below 128 is transparent; every
// other pixel is opaque (sprites have binary alpha).
struct SpritePicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;
};

struct SpriteFrame {
  SpritePicture picture;
  int32_t exportX = 0;  // the stored offset, also the initial draw offset
  int32_t exportY = 0;
};

struct WorldPart {
  int32_t face = 0;  // 0..5
  int32_t x = 0;     // top-left corner in face pixels
  int32_t y = 0;
  SpritePicture picture;
};

struct WorldFrame {
  std::vector<WorldPart> parts;
};

// Automatic: an 8-bit palette when all frames together use at most 255
// opaque colours, direct colour otherwise.
enum class SpriteColour { Automatic, Indexed, Direct };

// An empty result when the frames cannot be written: no frame, a picture
// whose pixel count is not width x height or whose side is out of range,
// a face out of 0..5, or more than 255 colours with Indexed.
std::vector<uint8_t> BuildSprite(const std::vector<SpriteFrame>& frames,
                                 SpriteColour colour = SpriteColour::Automatic);
std::vector<uint8_t> BuildWorld(const std::vector<WorldFrame>& frames, int32_t faceSize = 512,
                                SpriteColour colour = SpriteColour::Automatic);

}  // namespace tools
