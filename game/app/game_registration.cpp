// Hands the game's start, end and error callbacks to the engine's entry,
// the game's root interface to the start-up, the game's own screens to the
// game core's screen factory and the workshop to the game (whose notebook
// host makes the root interface speak for the notebook's pages). Only the
// program links this file, so other programs built on the engine (the
// tests among them) never start the game.
#include "engine/base/application.h"
#include "game/core/game_startup.h"
#include "game/interface/atelier_interface.h"
#include "game/interface/game_interface.h"
#include "game/interface/notebook_root_host.h"
#include "game/screens/game_screens.h"

namespace {
const CApplicationRegistration g_gameRegistration(&GameInitCallback, &GameExitCallback, &GameErrorCallback);
// These run before the entry, as the registration does.
const bool g_rootInterfaceInstalled = (SetRootInterfaceMaker(&MakeGameInterface), true);
const bool g_gameScreens = (RegisterGameScreens(), true);
// The workshop screen, its saved chunk and its answers to the root interface.
const bool g_atelierInstalled = (RegisterAtelier(), true);
}  // namespace
