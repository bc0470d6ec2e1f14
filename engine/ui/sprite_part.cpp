#include "engine/ui/sprite_part.h"

#include "engine/world/item.h"

namespace {
CSpritePartMaker* g_maker = nullptr;
}  // namespace

CSpritePartMaker::~CSpritePartMaker() = default;

CSpritePartMaker* GetSpritePartMaker() { return g_maker; }
void SetSpritePartMaker(CSpritePartMaker* maker) { g_maker = maker; }

CItem* NewSpritePart(const char* name, const char* file, int32_t period, float x, float y, int32_t refWidth,
                     int32_t refHeight, bool fit) {
  if (!g_maker) return nullptr;
  return g_maker->Create(name, file ? file : "", period, x, y, refWidth, refHeight, fit);
}

void ShowSpriteFrame(CItem* sprite, int32_t frame) {
  if (g_maker && sprite && frame >= 0 && g_maker->GetFrameCount(sprite) > frame) g_maker->SetFrame(sprite, frame);
}

int32_t SpriteFrameCount(CItem* sprite) { return g_maker && sprite ? g_maker->GetFrameCount(sprite) : 0; }

void SetSpritePixelExact(CItem* sprite, bool on) {
  if (g_maker && sprite) g_maker->SetPixelExact(sprite, on);
}

void SetSpriteAnimated(CItem* sprite, bool on) {
  if (g_maker && sprite) g_maker->SetAnimated(sprite, on);
}

void DestroyPart(CItem*& part) {
  if (!part) return;
  part->Release();
  delete part;
  part = nullptr;
}
