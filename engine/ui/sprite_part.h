// The sprite items that buttons, sliders, scroll bars, list boxes and text
// boxes are built from: an item that shows one frame of a sprite file. The
// interface host answers the maker; without one no sprite part can be made
// and the items that need one fail to create.
#pragma once

#include <cstdint>

class CItem;

class CSpritePartMaker {
 public:
  virtual ~CSpritePartMaker();

  // A new sprite item created from the file with the frame period (0 or -1
  // = a still picture), position in screen fractions, the reference screen
  // size in pixels that turns its pixel size into fractions, and the fit
  // flag. Null when it fails (the sprite item logs its own line).
  virtual CItem* Create(const char* name, const char* file, int32_t period, float x, float y, int32_t refWidth,
                        int32_t refHeight, bool fit) = 0;
  virtual int32_t GetFrameCount(CItem* sprite) = 0;
  virtual int32_t GetFrame(CItem* sprite) = 0;
  virtual void SetFrame(CItem* sprite, int32_t frame) = 0;
  virtual void SetPixelExact(CItem* sprite, bool on) = 0;
  virtual void SetAnimated(CItem* sprite, bool on) = 0;
};

// The interface host's maker (not owned); null when none.
CSpritePartMaker* GetSpritePartMaker();

// Shorthands over the installed maker; each does nothing without a maker or
// a sprite.
CItem* NewSpritePart(const char* name, const char* file, int32_t period, float x, float y, int32_t refWidth,
                     int32_t refHeight, bool fit);
// Shows frame n when the sprite has more than n frames; else leaves it.
void ShowSpriteFrame(CItem* sprite, int32_t frame);
int32_t SpriteFrameCount(CItem* sprite);
void SetSpritePixelExact(CItem* sprite, bool on);
void SetSpriteAnimated(CItem* sprite, bool on);
// Release, delete and clear an owned part.
void DestroyPart(CItem*& part);
