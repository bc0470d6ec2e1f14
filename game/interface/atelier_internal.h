// Helpers that the workshop's source files share: the root interface, the
// combination manager, the books, sprites of windows, the hint line and
// the object descriptions.
#pragma once

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "game/core/combi_manager.h"
#include "game/core/object_entry.h"
#include "game/interface/atelier_books.h"
#include "game/interface/atelier_interface.h"
#include "game/interface/atelier_state.h"
#include "game/interface/interface_space.h"

class CGameInterface;
class CSprItem;
class CWidget;

namespace atelier {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Tool numbers are the indexes of the root interface's tool windows.
constexpr int32_t kMagnifier = 3;
constexpr const char* kBareHand = "ToolMain";

CGameInterface* Root();
inline CAtelierBooks& Books() { return GetAtelierBooks(); }
// The game core's combination manager; null outside the game.
CCombiManager* Combis();
bool IsTool(const std::string& object);
inline bool StartsWith(const char* name, const char* prefix) {
  return name && strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}
// The sprite item of a window; null when it has none.
CSprItem* SpriteOf(CWidget* window);
// Shows the frame when the sprite has it.
void ShowFrame(CSprItem* sprite, int32_t frame);
void ShowFrame(CWidget* window, int32_t frame);

// Lua of the interface script's state.
void RunScript(const char* line);
float GetScriptNumber(const char* expression);

// The hint line (not while an object is held) and the descriptions.
void ShowWorkshopHint(const char* text, uint32_t colour);
void ShowWorkshopHintById(int32_t id, uint32_t colour);
void ShowObjectDescription(const CObjectEntry& entry, bool thirdText);
void ShowHeldObjectDescription();
void ClearObjectDescription();
int32_t GetObjectDescriptionId(const CObjectEntry& entry);

// The object in hand goes back to the front of the storage, or is gone;
// the picture and the cursor items go with it. DropHeldObject answers
// whether something was held.
void ReturnHeldObjectToStorage();
bool DropHeldObject();

// The first of the four first books that accepts the object in hand; -1.
int32_t BookForSheet();

// Book-video flag (book videos started from the journal's pages).
bool IsBookVideoRunningFlag();
void ClearBookVideoFlag();
void PlayBookVideo(std::string video, std::string subtitles);
bool IsBookVideoRunning();
// The notebook's pages reach the workshop and the root interface.
void InstallNotebookHost();

// Removals of the workshop state reach the open screen's windows.
class CellWindows : public IAtelierListener {
 public:
  explicit CellWindows(CAtelierInterface& screen) : m_screen(screen) {}
  void OnCellEmptied(int32_t page, int32_t column, int32_t row) override;
  void OnStorageRemoved(size_t position) override;

 private:
  CAtelierInterface& m_screen;
};

}  // namespace atelier
