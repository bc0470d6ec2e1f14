// CSaveItem: the save manager's current thumbnail (the picture that goes
// with a saved game) on a load or save page. Its size is the thumbnail's
// pixel size over the screen size, so the item covers exactly the picture;
// it keeps no copy and draws whatever the save manager holds.
#pragma once

#include "engine/world/item.h"

class CSaveManager;

class CSaveItem : public CItem {
 public:
  CSaveItem() : CItem(kItemSave) {}
  ~CSaveItem() override;

  // x and y are screen fractions; false when the core has no save manager.
  virtual bool Create(const char* name, float x, float y);
  // Draws even when hidden: owners that hide the item do not draw it.
  void OnPaint() override;

 private:
  CSaveManager* m_manager = nullptr;
};
