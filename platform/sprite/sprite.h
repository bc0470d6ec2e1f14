// The sprite library: loads sprite files (".spr") and sprite-world files
// (".spw", animations laid out on the six faces of a panorama cube) into a
// buffer the caller owns, and draws them from that buffer in place: into
// 16-bit or 32-bit software targets, opaque or translucent, and into
// A8R8G8B8 work textures for the hardware path. Zones and hit tests read the
// same buffer. The file layout is ours, described in FORMAT.md.
//
// The library's own state is only the target pixel layout (Spr_Init) and the
// file callbacks (Spr_FileFonction). Loaded data depends on neither, so it
// stays usable across Spr_Release and a later Spr_Init. Main thread only.
//
// Results: 0 for success, a negative code otherwise, unless said.
#pragma once

#include <cstdint>

// The drawing destination and the zone record: pixel pointer, pitch counted
// in pixels, then the clip: top, bottom (exclusive), left, right (exclusive).
struct SprTarget {
  void* pixels = nullptr;
  int32_t pitch = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t left = 0;
  int32_t right = 0;
};

struct SprZone {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};

struct SprPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// The version the engine passes to Spr_Init.
constexpr int32_t SPR_LIB_VERSION = 20100;

enum : int32_t {
  SPR_OK = 0,
  SPR_ERR_ARGUMENT = -1,    // null data or record, frame or face out of range, bad version or description
  SPR_ERR_NO_INIT = -2,     // a software draw before Spr_Init
  SPR_ERR_NO_FILES = -3,    // Spr_Load before Spr_FileFonction
  SPR_ERR_OPEN = -4,        // the open callback failed
  SPR_ERR_FORMAT = -5,      // the bytes read are not a well-formed file of the asked kind
};

// File callbacks. open returns a handle, 0 for failure. read fills buffer
// with size bytes, or with the rest of the file when size is 0, and returns
// the number of bytes read. The user value is handed back unchanged.
using SprOpenCallback = intptr_t (*)(const char* name, void* user);
using SprReadCallback = int32_t (*)(intptr_t handle, void* buffer, int32_t size, void* user);
using SprCloseCallback = int32_t (*)(intptr_t handle, void* user);

// description[0]: 2 = 32 bits per pixel, 0 = 16 bits with six green bits,
// 1 = other 16-bit layouts. description[1..6]: shift and 8 - bits of red,
// green and blue. flags is unused (0).
int32_t Spr_Init(int32_t version, const uint8_t* description, int32_t flags);
int32_t Spr_FileFonction(SprOpenCallback open, SprReadCallback read, SprCloseCallback close, void* user);
// Forgets the pixel layout and the callbacks.
void Spr_Release();

// Reads the file through the callbacks into buffer, which must hold exactly
// the file's size: the library reads "the rest of the file" in one request
// and checks the result against the size the file records, then checks every
// table, count and offset. The buffer is the data of every other call.
int32_t Spr_Load(const char* path, void* buffer);
int32_t Spw_Load(const char* path, void* buffer);

// Fill the file's reserved texture palette with A8R8G8B8 colours (opaque
// alpha 0xFF, the transparent index 0x00000000). Both prepare the same
// palette, since texture writes are always A8R8G8B8. Texture writes then
// read it; before, they convert the file's palette, with the same result.
int32_t Spr_TexturePal32(void* data);
int32_t Spr_TexturePal16(void* data);

// Frame count of a sprite or sprite-world file; 0 for null data.
int32_t Spr_GetNb(const void* data);
// info[0], info[1]: the frame's width and height; info[2], info[3]: 0.
int32_t Spr_Gett(const void* data, int32_t frame, int32_t* info);
// Sets the offset the frame is drawn with (the file's stored offset until then).
int32_t Spr_Modoff(void* data, int32_t dx, int32_t dy, int32_t frame);

// The frame drawn at (x, y) covers the rectangle (x, y) + draw offset, of the
// frame's size; the zone is that rectangle intersected with the record's clip
// ({0, 0, 0, 0} when they do not meet). Spr_zonetexture is the same, in
// display pixels for the hardware path.
int32_t Spr_Getz(const void* data, const SprTarget* record, int32_t x, int32_t y, int32_t frame, SprZone* zone);
int32_t Spr_zonetexture(const void* data, const SprTarget* record, int32_t x, int32_t y, int32_t frame,
                        SprZone* zone);

// Draw the frame's non-transparent pixels at (x, y), clipped to the target's
// clip (a negative top or left counts as 0), packed per Spr_Init's layout.
int32_t Spr_Aff(const void* data, const SprTarget* target, int32_t x, int32_t y, int32_t frame);
// The same, blended with opacity (8t + 7) / 255; t is clamped to 0..31 and
// 31 draws opaque.
int32_t Spr_AffTrs(const void* data, const SprTarget* target, int32_t x, int32_t y, int32_t frame,
                   int32_t transparency);
// Writes the zone (as Spr_zonetexture gives it for this target) into an
// A8R8G8B8 texture, the zone's top-left at texel (0, 0): opaque pixels with
// alpha 0xFF, every other texel of the zone 0x00000000.
int32_t Spr_AffTexture(const void* data, const SprTarget* target, int32_t x, int32_t y, int32_t frame);
// 1 when the frame drawn at (x, y) has a non-transparent pixel at the point, else 0.
int32_t Spr_Collision(const void* data, SprPoint point, int32_t x, int32_t y, int32_t frame);

// Sprite-world files: the frame's parts on cube face 0..5, in face pixels.
int32_t Spw_Aff(const void* data, const SprTarget* target, int32_t frame, int32_t face);
// The bounding rectangle of the frame's parts on the face, intersected with the clip.
int32_t Spw_Getz(const void* data, const SprTarget* target, int32_t frame, int32_t face, SprZone* zone);
int32_t Spw_zonetexture(const void* data, const SprTarget* target, int32_t frame, int32_t face, SprZone* zone);
// As Spr_AffTexture, over that rectangle, the parts moved by (x, y).
int32_t Spw_AffTexture(const void* data, const SprTarget* target, int32_t x, int32_t y, int32_t frame,
                       int32_t face);
// Non-zero (1) when the frame has a non-transparent pixel at the point of the face.
int32_t Spw_Collision(const void* data, SprPoint point, int32_t frame, int32_t face);
// Drops cached decompressions; the library keeps none, so this does nothing.
void Spw_FlushComp();
