// Monk's notes, left page: the first three suspects.
#pragma once

#include "game/notebook/pages/suspects_page.h"

class CCharactersPage1 : public CSuspectsPage {
 public:
  CCharactersPage1();
};
