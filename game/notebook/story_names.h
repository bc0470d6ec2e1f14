// Names of the game's data that carry the names of people of the story:
// objects, script flags and pictures. They are kept here so every page and
// book that meets them uses the same spelling.
#pragma once

namespace story {

// The revised astrological theme of a historical person: the loose sheet,
// the flag set once it lies in the journal, and its picture on the journal.
inline constexpr const char* kPersonThemeSheet = "ThemeIsaureVautrinRev";
inline constexpr const char* kPersonThemeFlag = "bThemeVautrinDansJournal";
inline constexpr const char* kPersonThemeSprite = "SPR_ThemeVautrin";
inline constexpr const char* kPersonThemeWindow = "WThemeVautrin";
// The theme drawing under the chart of journal page 5.
inline constexpr const char* kThemeDrawingFile = "SPR\\C_ThemeFond_Isaure.SPR";
// The four numbered sheets of one character's papers ("PapierGaudry1" to
// "PapierGaudry4").
inline constexpr const char* kPapersSheets[4] = {"PapierGaudry1", "PapierGaudry2", "PapierGaudry3", "PapierGaudry4"};
// The flag of the investigated key, the suspects' signature flags, the
// state of a character's cupboard, the arrivals in view W71 and the talks
// in view W65.
inline constexpr const char* kKeyInvestigationFlag = "bEnqueteCleCorentin";
inline constexpr const char* kSignatureFlags[5] = {"bSigneAnselme", "bSigneBertrade", "bSigneCorentin",
                                                   "bSigneDamien", "bSigneEudes"};
inline constexpr const char* kCupboardState = "nPlacardBertrade";
inline constexpr const char* kArrivalFlags[2] = {"bArriveeAnselmeW71", "bArriveeEudesW71"};
inline constexpr const char* kTalksW65 = "nDialDamienW65";

}  // namespace story
