/*
 * Factories for the game's three screens, each registered with the game core under its name; the
 * nothrow new makes a factory return null instead of throwing when memory runs out.
 */
#include "game/screens/game_screens.h"

#include <new>

#include "game/core/game_core.h"
#include "game/screens/comics_screen.h"
#include "game/screens/gallery_screen.h"
#include "game/screens/msgbox_screen.h"

namespace {

CScreen* MakeComics() { return new (std::nothrow) CComicsModule(); }
CScreen* MakeMsgBox() { return new (std::nothrow) CMsgBoxModule(); }
CScreen* MakeGallery() { return new (std::nothrow) CGalleryManagerModule(); }

}  // namespace

void RegisterGameScreens() {
  RegisterGameScreen("Comics", &MakeComics);
  RegisterGameScreen("MsgBox", &MakeMsgBox);
  RegisterGameScreen("Galerie", &MakeGallery);
}
