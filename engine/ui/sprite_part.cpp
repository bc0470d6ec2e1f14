/*
 * Thin wrappers that fetch the interface host's sprite-part maker on every call. They guard
 * against a missing maker, a null part or a frame the sprite lacks.
 */
#include "engine/ui/sprite_part.h"

#include "engine/ui/ui_host.h"
#include "engine/world/item.h"

CSpritePartMaker::~CSpritePartMaker() = default;

CSpritePartMaker* GetSpritePartMaker() { return GetUiHost()->GetSpritePartMaker(); }

CItem* NewSpritePart(const char* name, const char* file, int32_t period, float x, float y, int32_t refWidth,
                     int32_t refHeight, bool fit) {
  CSpritePartMaker* maker = GetSpritePartMaker();
  if (!maker) return nullptr;
  // A null file name reaches the maker as an empty string.
  return maker->Create(name, file ? file : "", period, x, y, refWidth, refHeight, fit);
}

void ShowSpriteFrame(CItem* sprite, int32_t frame) {
  CSpritePartMaker* maker = GetSpritePartMaker();
  // A 3-frame sprite shows frame 2 but ignores frame 3; negative frames are ignored.
  if (maker && sprite && frame >= 0 && maker->GetFrameCount(sprite) > frame) maker->SetFrame(sprite, frame);
}

int32_t SpriteFrameCount(CItem* sprite) {
  CSpritePartMaker* maker = GetSpritePartMaker();
  return maker && sprite ? maker->GetFrameCount(sprite) : 0;
}

void SetSpritePixelExact(CItem* sprite, bool on) {
  CSpritePartMaker* maker = GetSpritePartMaker();
  if (maker && sprite) maker->SetPixelExact(sprite, on);
}

void SetSpriteAnimated(CItem* sprite, bool on) {
  CSpritePartMaker* maker = GetSpritePartMaker();
  if (maker && sprite) maker->SetAnimated(sprite, on);
}

// Nulling the caller's pointer makes a second call on the same part do nothing.
void DestroyPart(CItem*& part) {
  if (!part) return;
  part->Release();
  delete part;
  part = nullptr;
}
