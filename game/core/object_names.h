// Names of story objects that the classes and rules share with the workshop:
// the keeper's key in its two forms and his numbered papers, the master
// glazier's fourth book and his paper, and the clothes of the disguises.
#pragma once

namespace object_names {

inline constexpr const char* kKey = "CleGuetteur";
inline constexpr const char* kKeyFiled = "CleGuetteurLimee";
inline constexpr const char* kKeeperPaper1 = "PapierGuetteur1";
inline constexpr const char* kKeeperPaper2 = "PapierGuetteur2";
inline constexpr const char* kKeeperPaper3 = "PapierGuetteur3";
inline constexpr const char* kKeeperPaper4 = "PapierGuetteur4";
inline constexpr const char* kGlazierBook = "MVLivre4";
inline constexpr const char* kGlazierBookOpen = "MVLivre4Ouvert";
inline constexpr const char* kGlazierPaper = "MVFeuillet";
inline constexpr const char* kAstralTheme = "ThemeAstralDuPrince";
inline constexpr const char* kStewardCoat = "ManteauIntendant";
inline constexpr const char* kStewardOutfit = "TenueIntendant";
inline constexpr const char* kPilgrimOutfit = "TenuePelerin";

// Rules named after those objects; the suffix from the last "-" on marks a
// variant of the same combination.
inline constexpr const char* kKeyRule1 = "CombiCleGuetteur-1";
inline constexpr const char* kKeyRule2 = "CombiCleGuetteur-2";
inline constexpr const char* kKeyRule3 = "CombiCleGuetteur-3";
inline constexpr const char* kKeyRule4 = "CombiCleGuetteur-4";
inline constexpr const char* kGlazierBookRule = "CombiLivreMV";

}  // namespace object_names
