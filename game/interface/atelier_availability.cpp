// Which notebook pages the story lets the player read: the scripts keep
// the progress in global variables and the dialogue manager remembers the
// lines told; the pages' enabled flags follow both.
#include <cstdio>

#include "engine/script/script_manager.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "game/interface/atelier_books.h"

namespace {

// A variable that GetScriptVarFloat cannot give reads as 0, the same as one never set.
float ScriptVar(const char* name) {
  float value = 0.0f;
  return GetScriptVarFloat(name, &value) ? value : 0.0f;
}

// Only an exact 1 counts as set; 0.5 or 2 do not.
bool IsSet(const char* name) { return ScriptVar(name) == 1.0f; }

// False without a game core or a dialogue manager, so the pages tied to told lines then follow the
// script variables alone.
bool Told(const char* key) {
  CGameCore* core = GetGameCore();
  CGameDialogManager* dialogs = core ? core->GetDialogManager() : nullptr;
  return dialogs && dialogs->HasRetortBeenTold(key);
}

}  // namespace

void ApplyNotebookAvailability(CAtelierBooks& books) {
  // The twelve journal spreads, pages 2k+1 and 2k+2.
  char names[12][24];
  float spreads[12];
  for (int k = 0; k < 12; ++k) {
    // Spread k holds pages 2k+1 and 2k+2: k = 0 names bCarnetPage1Et2, k = 11 names
    // bCarnetPage23Et24, 17 characters within the 24-byte field.
    std::snprintf(names[k], sizeof(names[k]), "bCarnetPage%dEt%d", 2 * k + 1, 2 * k + 2);
    spreads[k] = ScriptVar(names[k]);
  }
  // unlock also writes the script variable, so a spread stays unlocked on later calls whatever the
  // day; spreads[k] keeps the local copy in step for the tests below.
  const auto unlock = [&](int k) {
    SetScriptVarFloat(names[k], 1.0f);
    spreads[k] = 1.0f;
  };
  const float day = ScriptVar("nJour");
  // A missing nJour reads as 0 and passes too, so spreads 0 and 1 (pages 1 to 4) are always open.
  if (day >= 0) {
    unlock(0);
    unlock(1);
  }
  if (day >= 2) unlock(3);
  if (day >= 4) unlock(4);
  if (day >= 6) unlock(8);
  if (day >= 8) unlock(10);
  if (IsSet("bFirstTimeW69")) unlock(9);
  if (IsSet("bPapierSignesW82Notes")) unlock(7);
  if (spreads[4] == 0.0f && Told("1884")) unlock(4);
  if (spreads[5] == 0.0f && Told("2493")) unlock(5);
  for (int k = 0; k < 12; ++k) {
    books.SetPageEnabled(CAtelierBooks::kJournal, 2 * k + 1, spreads[k] == 1.0f);
    books.SetPageEnabled(CAtelierBooks::kJournal, 2 * k + 2, spreads[k] == 1.0f);
  }

  const bool first = IsSet("bRecettePoudreHypnose") || IsSet("bRecetteCremeTeintee");
  const bool second = IsSet("bRecetteAntiPeste") || IsSet("bRecetteVinDeSauge");
  // Set before third is computed, so pages 5 and 6 follow this line in the same call.
  if (Told("MAISONOMBRELAINE_DIALOMBRELAINEVENDREDI_Q_030") && ScriptVar("bRecetteVinaigre4Voleurs") == 0.0f)
    SetScriptVarFloat("bRecetteVinaigre4Voleurs", 1.0f);
  const bool third = IsSet("bRecetteAphrodisiaque") || IsSet("bRecetteVinaigre4Voleurs");
  for (int page = 1; page <= 6; ++page)
    books.SetPageEnabled(CAtelierBooks::kRecipes, page, page <= 2 ? first : (page <= 4 ? second : third));

  const bool notes = IsSet("bNotesMoine");
  books.SetPageEnabled(CAtelierBooks::kMonkNotes, 1, notes);
  books.SetPageEnabled(CAtelierBooks::kMonkNotes, 2, notes);
  // The map takes any non-zero value, unlike the flags read through IsSet.
  books.SetPageEnabled(CAtelierBooks::kMap, 1, ScriptVar("bPlanDansCarnet") != 0.0f);
  books.SetPageEnabled(CAtelierBooks::kHistory, 1, true);
}
