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
// Each sheet's flag once it lies in the journal, its picture there (sprite
// item, file, window), and the title window of sheet 2.
inline constexpr const char* kPapersFlags[4] = {"bPapierGaudry1DansJournal", "bPapierGaudry2DansJournal",
                                                "bPapierGaudry3DansJournal", "bPapierGaudry4DansJournal"};
inline constexpr const char* kPapersSprites[4] = {"SPR_PapierGaudry1", "SPR_PapierGaudry2", "SPR_PapierGaudry3",
                                                  "SPR_PapierGaudry4"};
inline constexpr const char* kPapersFiles[4] = {"SPR\\C_15_gaudry1.SPR", "SPR\\C_18_gaudry2.SPR",
                                                "SPR\\C_19_gaudry3.SPR", "SPR\\C_19_gaudry4.SPR"};
inline constexpr const char* kPapersWindows[4] = {"WPapierGaudry1", "WPapierGaudry2", "WPapierGaudry3",
                                                  "WPapierGaudry4"};
inline constexpr const char* kPapersTitleWindow = "WTitrePapierGaudry2";
// The stage of the disc puzzle on the page of sheet 1.
inline constexpr const char* kDiscStage = "nP15EtapeGaudry";
// The automatic dialogue in the suspect's prison cell, and the search for
// the person whose first name the last puzzle of the journal asks for.
inline constexpr const char* kPrisonDialogueFlag = "bDialPrisonGaudryAuto";
inline constexpr const char* kSearchCounter = "nRechercheMadeleine";
// The second victim's body: the hand and the face examined.
inline constexpr const char* kSecondVictimHand = "bCrimeSecondeVictimeVueMain";
inline constexpr const char* kSecondVictimFace = "bCrimeSecondeVictimeVueVisage";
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
