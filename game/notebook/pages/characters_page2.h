// Monk's notes, right page: the last two suspects, and two texts that only
// earn a remark when the player writes on them.
#pragma once

#include "game/notebook/pages/suspects_page.h"

class CCharactersPage2 : public CSuspectsPage {
 public:
  CCharactersPage2();
};
