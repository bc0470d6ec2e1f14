// The core's text commands: dialogue, music and display commands that
// scripts and interfaces send by name.
#include "engine/core/core.h"

const char* CCore::SendCommand(const char*, const char*) { return nullptr; }
