// The core's text commands: dialogue, music and display commands that
// scripts and interfaces send by name.
#include <strings.h>

#include <cstdio>
#include <optional>
#include <string>

#include "engine/audio/music_manager.h"
#include "engine/core/core.h"
#include "engine/render/display.h"
#include "engine/render3d/scene_manager.h"
#include "engine/world/dialog_controller.h"

namespace {

// The text of the last answer that is not a literal: valid until the next
// command, owned here.
std::string& Scratch() {
  static auto* text = new std::string();
  return *text;
}

bool Is(const char* name, const char* command) { return strcasecmp(name, command) == 0; }

}  // namespace

const char* CCore::SendCommand(const char* name, const char* arguments) {
  if (!name) return nullptr;
  // Clearing needs no controller: the game sends it before installing one.
  if (Is(name, "ClearScreen")) {
    CDisplay::ClearViewport(3, CColor32(0), 1.0f, 0);
    return "1";
  }
  CDialogController* dialog = m_dialogController;
  if (!dialog) return nullptr;

  if (Is(name, "CloseSubjects")) {
    m_scriptManager.Notify("StopDialog", "");
    dialog->ProposeSubjects(false);
    return nullptr;
  }
  std::optional<std::string> answer;
  if (DialogCommand(dialog, name, arguments, &answer)) {
    if (!answer) return nullptr;
    Scratch() = *answer;
    return Scratch().c_str();
  }
  bool handled = false;
  const char* music = MusicCommand(m_musicManager, name, arguments, &handled);
  if (handled) return music;
  if (Is(name, "SetGamma")) {
    int percent = 0;
    if (std::sscanf(arguments ? arguments : "", "%d", &percent) == EOF) return "0";
    if (m_sceneManager) m_sceneManager->SetGamma(static_cast<float>(percent * 0.01));
    return "1";
  }
  return nullptr;
}
