// The game's own screens join the game core's screen factory: the comic
// strip ("Comics"), the message box ("MsgBox") and the gallery ("Galerie").
// The program calls this at start-up; tests call it themselves.
#pragma once

void RegisterGameScreens();
