// Readers of the plain pictures the sprite packer accepts besides TGA:
// binary PPM ("P6") and PAM ("P7", RGB or RGB_ALPHA, depth 3 or 4), 8 bits
// per sample.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sprite/sprite_writer.h"

namespace tools {

// False on anything malformed, truncated, wider or higher than the sprite
// format allows, or with a maximum sample value other than 255.
bool ReadNetpbm(const std::vector<uint8_t>& bytes, SpritePicture& picture);

// Makes every pixel of the colour (0xRRGGBB) transparent.
void ApplyColourKey(SpritePicture& picture, uint32_t rgb);

}  // namespace tools
