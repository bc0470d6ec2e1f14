// The game's start, end and error callbacks. The start callback builds the
// game core, its save and dialogue managers and the root interface, starts
// the engine on the game's data folder and fonts, selects the first player
// profile with its settings and opens the first screen.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/ui/font_manager.h"

class CApplication;
class CGameCore;
class CInterface;

inline constexpr int32_t kGameFontCount = 19;
// The game's fonts: text items and scripts name them by index.
const CFontTableEntry* GameFontTable();

// The data folder of the executable at that path: its folder followed by
// "..\..\Datas". Empty when the folder is too long for the engine's paths.
std::string GameDataRoot(const char* modulePath);

// The maker of the root interface the start-up hands the engine, for the
// game's screen space. The program installs the game's own; without one
// the start-up uses a plain interface. Null puts the plain one back.
using RootInterfaceMaker = CInterface* (*)(int32_t width, int32_t height);
void SetRootInterfaceMaker(RootInterfaceMaker maker);

// The message box's look: its picture and, for each of its four button
// slots, the caption and the button's picture.
void SetMessageBoxLook();

// The start-up on a new game core; false when a step failed (the step's
// log line is written).
bool GameStartup();
// The same with a core made by the caller, which it hands over.
bool GameStartupWith(CGameCore* core);

// The program's exit status when its start-up fails (after saying why on
// standard error); a run that ends normally exits with 0.
inline constexpr int32_t kFailedStartExitCode = 1;

int32_t GameInitCallback(CApplication& application);
int32_t GameExitCallback(CApplication& application);
int32_t GameErrorCallback(const std::exception& error);
