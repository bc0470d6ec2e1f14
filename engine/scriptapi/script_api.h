// The engine's script API: every global function that the game's scripts
// call, registered in the Lua state by the binding package.
//
// The script state is opened by the core's script manager, below this
// library, so the functions reach it through the package's registration list
// (AddScriptFunctions): the program calls InstallScriptApi once before the
// core is created, and every script state opened afterwards holds the API.
#pragma once

#include "engine/script/script_package.h"

#include <cstddef>
#include <span>

// Adds every family of the API to the package's list, in the order the
// families are registered. A second call changes nothing.
void InstallScriptApi();

// The families, each in its own order of registration.
namespace scriptapi {
std::span<const ScriptFunctionEntry> Functions3D();         // 3D vectors, views and items
std::span<const ScriptFunctionEntry> GameFunctions();       // game control, time, randomness, mouse, cursors
std::span<const ScriptFunctionEntry> PanoramaFunctions();   // the panorama camera
std::span<const ScriptFunctionEntry> LevelFunctions();      // levels, decors, scenes, warp state
std::span<const ScriptFunctionEntry> SoundFunctions();      // sounds and volumes
std::span<const ScriptFunctionEntry> MenuFunctions();       // menus, pages and their items
std::span<const ScriptFunctionEntry> SpriteFunctions();     // sprite animations
std::span<const ScriptFunctionEntry> ScreenFunctions();     // message boxes, mask, transition, videos, puzzles
std::span<const ScriptFunctionEntry> DatabaseFunctions();   // card database, strings, dialogues
std::span<const ScriptFunctionEntry> SaveFunctions();       // saved games and memo variables
std::span<const ScriptFunctionEntry> ItemFunctions();       // items created at run time, item settings
std::span<const ScriptFunctionEntry> CommandFunctions();    // commands, scripts, input, display settings
std::span<const ScriptFunctionEntry> InventoryFunctions();  // items, pages, inventory, dragging
std::span<const ScriptFunctionEntry> MediaFunctions();     // videos, transitions, input sequences, sound entities,
                                                            // flares, Lua stack, scene cache
std::span<const ScriptFunctionEntry> LogicFunctions();     // save-array primitives, bitwise logic, conversions
std::span<const ScriptFunctionEntry> PrintFunctions();     // printing, greyscale and quality
std::span<const ScriptFunctionEntry> BehaviourFunctions();  // sprite behaviours and events, panorama settings
}  // namespace scriptapi
