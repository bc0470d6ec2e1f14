// What the scene items need of the application core before the core owns
// these services itself: its file manager, reached through a settable
// process-wide pointer that the core connects when it starts.
#pragma once

class CFileManager;

namespace items {
// The core's file manager, through which item files are read; null until
// the core sets it (every open then fails).
void SetFileManager(CFileManager* files);
CFileManager* GetFileManager();
}  // namespace items
