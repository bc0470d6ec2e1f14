/*
 * Passes each notebook notice to the core's root interface when that is a CGameInterface, and
 * otherwise to the base host's own method. Root() is looked up at every call, so a root interface
 * made or replaced later is reached without installing the host again.
 */
#include "game/interface/notebook_root_host.h"

#include "engine/core/core.h"
#include "game/interface/game_interface.h"

CGameInterface* CRootNotebookHost::Root() {
  CCore* core = GetCoreInstance();
  return core ? dynamic_cast<CGameInterface*>(core->GetRootInterface()) : nullptr;
}

void CRootNotebookHost::DisplayText(const char* text, CColor32 colour, int32_t verticalCode) {
  if (CGameInterface* root = Root())
    root->DisplayText(text, colour, verticalCode);
  else
    CNotebookHost::DisplayText(text, colour, verticalCode);
}

void CRootNotebookHost::SoundEvent(const char* name, int32_t value) {
  if (CGameInterface* root = Root())
    root->SoundEvent(name, value);
  else
    CNotebookHost::SoundEvent(name, value);
}

void CRootNotebookHost::Bonus(const char* name) {
  if (CGameInterface* root = Root())
    root->Bonus(name);
  else
    CNotebookHost::Bonus(name);
}

void CRootNotebookHost::StartVoixOffCharacter(int32_t textId, const char* speaker) {
  if (CGameInterface* root = Root())
    root->StartVoixOffCharacter(textId, speaker);
  else
    CNotebookHost::StartVoixOffCharacter(textId, speaker);
}

void InstallRootNotebookHost() {
  // A function-local static, so every call installs the same host, which lives to program end.
  static CRootNotebookHost host;
  SetNotebookHost(&host);
}
