// The notebook's host in play: the remarks, sound events, bonuses and
// voice lines of the notebook's pages go to the game's root interface
// (CGameInterface) held by the core. Without such a root interface each
// falls back on the default host, which logs it.
#pragma once

#include <cstdint>

#include "game/notebook/notebook_host.h"

class CGameInterface;

class CRootNotebookHost : public CNotebookHost {
 public:
  void DisplayText(const char* text, CColor32 colour, int32_t verticalCode) override;
  void SoundEvent(const char* name, int32_t value) override;
  void Bonus(const char* name) override;
  void StartVoixOffCharacter(int32_t textId, const char* speaker) override;

 private:
  // The core's root interface when it is the game's; null otherwise.
  static CGameInterface* Root();
};

// Installs the one root host as the notebook's host (the program does it
// at start-up).
void InstallRootNotebookHost();
