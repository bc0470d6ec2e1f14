/*
 * Shows the save manager's thumbnail as an item sized to the thumbnail's pixels.
 */
#include "engine/ui/save_item.h"

#include "engine/world/save_manager.h"
#include "engine/world/world_host.h"

CSaveItem::~CSaveItem() = default;

bool CSaveItem::Create(const char* name, float x, float y) {
  CWorldHost* host = GetWorldHost();
  CSaveManager* manager = host->GetSaveManager();
  if (!manager) return false;
  m_manager = manager;
  const float sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  // A 160-pixel thumbnail on an 800-pixel screen gives a width fraction of 0.2.
  return CItem::Init(name, x, y, float(manager->GetThumbnailWidth()) / sw, float(manager->GetThumbnailHeight()) / sh);
}

void CSaveItem::OnPaint() {
  if (!m_manager) return;
  CWorldHost* host = GetWorldHost();
  // Screen fractions become pixels, rounded: 0.25 of 800 is 200.
  m_manager->DrawThumbnail(int32_t(float(host->GetScreenWidth()) * m_x + 0.5f),
                           int32_t(float(host->GetScreenHeight()) * m_y + 0.5f));
}
