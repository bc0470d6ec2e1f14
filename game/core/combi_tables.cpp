// The game's object classes and combination rules, defined once when the
// manager is built; nothing changes them during play.
#include "game/core/combi_manager.h"
#include "game/core/object_names.h"

#include <initializer_list>

namespace on = object_names;

namespace {

struct ClassDef {
  const char* name;
  std::initializer_list<const char*> members;
};

// Every rule of the game: a tool or the hand, then the object, "=" and one to
// three results.
struct RuleDef {
  // The fields map to AddRule's slots: tool goes to s1 and object to s2 as the two ingredients,
  // "=" is passed as s3, and r1 to r3 become s4 to s6. A nullptr result adds nothing, so a rule
  // with only r1 has one result.
  const char* name;
  const char* tool;
  const char* object;
  const char* r1;
  const char* r2;
  const char* r3;
};

}  // namespace

// The class lists come first, then @IngredientsRecettes, which is filled by copying from classes
// the first loop has already filled, then the remaining classes, and the rules last. The bool
// answers of AddClass, AddObjectToClass, CopyClassMembers and AddRule are not checked here.
void CCombiManager::DefineGameTables() {
  // Class members are sets, so "CuillereArgile", listed twice in @Cuilleres, is held once. One
  // object may belong to several classes: "PerruqueLongue" is in both @ZoomObjects and
  // @ObjetsAvatar, and "CuillereSoufre" is in both @Cuilleres and @CuilleresPoudre.
  const ClassDef classes[] = {
      {"@ObjetsJetables",
       {"BoisCypres", "Chelidoine", "Fenugrec", "IrisFlorence", "Aloes", "PieceDefectueusePetrin", "CaleTombereau",
        "Ail", "Argile", "PainBrule", "BouteilleDEau", "PreparationDouteuse", "EnveloppeVide", "Lanterne",
        "BouteilleEauDeVie", "RoseRouge", "CarnetDuMoineVide", "PetitAxe", "CordeCourte"}},
      {"@ZoomObjects",
       {"PerruqueLongue", "CordeUsee", "Mandragore", "PetitPaquet", on::kKey, on::kKeyFiled, "LettreDuGarde",
        on::kGlazierBook, "CarnetDuMoine", "FioleAmbreGrisEtRecette", "FeuilletFroisse", "MedaillonRunes",
        "MedaillonSIDH", "PetitePierre", "PetitePierreRetourne", "CylindrePetit", "CylindreGrand"}},
      {"@ObjetsCarnet",
       {"FeuilletPuzzleAstro", "RecetteCremeTeintee", "RecettesHypnose", "RecettesVinSauge", on::kAstralTheme,
        "NotesMoine", "Quatrain", "Plan", on::kKeeperPaper1, "ThemeInconnu", on::kGlazierPaper, "QuatrainOriginal",
        on::kKeeperPaper2, on::kKeeperPaper3, on::kKeeperPaper4, "RecetteAphrodisiaque", "RecetteAntiPeste",
        "MorceauDePlan", "GravurePentacle", "Velmarine"}},
      {"@ObjetsAvatar",
       {"Chapeau", "PerruqueLongue", "PerruqueCourte", "Moustaches", "Robe", "BandeDeTissu", "Epaulettes",
        on::kStewardCoat, "Bottes", "ChaussuresFemme", "Lunettes", on::kPilgrimOutfit, on::kStewardOutfit,
        "RobeDeBure"}},
      {"@Tools", {"ToolPince", "ToolCiseaux", "ToolLoupe", "ToolCompas", "ToolScalpel", "ToolCrayon"}},
      {"@Cuilleres",
       {"CuillereAil", "CuillereAloes", "CuillereArgile", "CuillereBoisCypres", "CuillereChelidoine",
        "CuillereFenugrec", "CuillereRacineMandragore", "CuillereAbsinthe", "CuillereEucalyptus", "CuillereCannelle",
        "CuillereCire", "CuillereClouGirofle", "CuillereGingembre", "CuillereLimailleFer", "CuillereMiel",
        "CuillereNoixMuscade", "CuillerePoivre", "CuillereIrisIllirica", "CuillereIrisFlorence", "CuillereSauge",
        "CuillereArgile", "CuillereSucre", "CuillereSucreCuisine", "CuillereSel", "CuillereLevure",
        "CuillereEpices", "CuillereSoufre", "CuillerePoudre"}},
      {"@CuilleresPoudre",
       {"CuillereSoufre", "CuillereAil", "CuillereBoisCypres", "CuillereAloes", "CuillereChelidoine",
        "CuillereFenugrec", "CuillereIrisFlorence", "CuillereArgile", "CuillereRacineMandragore"}},
      {"@Pipettes",
       {"PipetteHuile", "PipetteMusc", "PipetteSangPassereau", "PipetteSucRoses", "PipetteVin", "PipetteVinCuit",
        "PipetteVinaigre", "PipetteEthanol"}},
      {"@AmbresGris", {"AmbreGris", "FioleAmbreGris"}},
  };
  // Each class is created with AddClass, and then its members are added in the order they are
  // listed.
  for (const ClassDef& def : classes) {
    AddClass(def.name);
    for (const char* member : def.members) AddObjectToClass(def.name, member);
  }

  AddClass("@IngredientsRecettes");
  // This runs after the first loop has filled @Cuilleres, @Pipettes and @AmbresGris. The two
  // objects added after the copies are in none of those three lists.
  CopyClassMembers("@IngredientsRecettes", "@Cuilleres");
  CopyClassMembers("@IngredientsRecettes", "@Pipettes");
  CopyClassMembers("@IngredientsRecettes", "@AmbresGris");
  AddObjectToClass("@IngredientsRecettes", "BouteilleDEau");
  AddObjectToClass("@IngredientsRecettes", "PommesMandragore");

  // These three classes are plain lists that draw on no other class, and they are filled in the
  // same two steps. @CombinaisonsReversibles uses the same on:: rule-name constants as the rule
  // table below, so its names match those rule names only while both use them.
  const ClassDef later[] = {
      {"@PlanchesAPain", {"PlancheAPain", "PlancheAPainEtPate", "PlancheAPainEtPainCuit", "PlancheAPainEtPainBrule"}},
      {"@PuzzleSS_ObjetsCartouche",
       {"AnneauSaturne", "Satellite", "PlaneteVenus", "PoidsGrand", "PoidsMoyen", "PoidsPetit"}},
      // Rule names, not objects: the workshop asks with the rule of a
      // combination it has just found whether it can be taken back.
      {"@CombinaisonsReversibles",
       {on::kKeyRule1, on::kKeyRule2, on::kKeyRule3, on::kKeyRule4, "CombiMedaillon-1", "CombiMedaillon-2",
        "CombiPetitePierre-1", "CombiPetitePierre-2", "CombiCylindre-1", "CombiCylindre-2"}},
  };
  for (const ClassDef& def : later) {
    AddClass(def.name);
    for (const char* member : def.members) AddObjectToClass(def.name, member);
  }

  // Rules name a tool directly rather than the @Tools class, so each rule takes only its own tool,
  // and "ToolMain" is in no class here. Pairs ending -1 and -2 either differ only in their tool,
  // as for CombiVieilleCorde, CombiPetitPaquet, CombiMandragore and CombiLettre, or swap object
  // and result so that one undoes the other, as for the medallion, stone and cylinder pairs. The
  // key rules do both. Rules are stored in a map, so this array's order has no effect on the name
  // order FindCombination goes by.
  const RuleDef rules[] = {
      {"CombiPerruque", "ToolCiseaux", "PerruqueLongue", "PerruqueCourte", "Moustaches", nullptr},
      {"CombiVieilleCorde-1", "ToolCiseaux", "CordeUsee", "Corde", "CordeCourte", nullptr},
      {"CombiVieilleCorde-2", "ToolScalpel", "CordeUsee", "Corde", "CordeCourte", nullptr},
      {"CombiPetitPaquet-1", "ToolCiseaux", "PetitPaquet", on::kGlazierPaper, "PetitePierre", nullptr},
      {"CombiPetitPaquet-2", "ToolScalpel", "PetitPaquet", on::kGlazierPaper, "PetitePierre", nullptr},
      {on::kKeyRule1, "ToolScalpel", on::kKey, on::kKeyFiled, nullptr, nullptr},
      {on::kKeyRule2, "ToolCompas", on::kKey, on::kKeyFiled, nullptr, nullptr},
      {on::kKeyRule3, "ToolScalpel", on::kKeyFiled, on::kKey, nullptr, nullptr},
      {on::kKeyRule4, "ToolCompas", on::kKeyFiled, on::kKey, nullptr, nullptr},
      {"CombiMandragore-1", "ToolScalpel", "Mandragore", "RacineMandragore", "PommesMandragore", nullptr},
      {"CombiMandragore-2", "ToolCiseaux", "Mandragore", "RacineMandragore", "PommesMandragore", nullptr},
      {"CombiLettre-1", "ToolScalpel", "LettreDuGarde", "EnveloppeVide", "RoseRouge", nullptr},
      {"CombiLettre-2", "ToolCiseaux", "LettreDuGarde", "EnveloppeVide", "RoseRouge", nullptr},
      {"CombiCarnetDuMoine", "ToolScalpel", "CarnetDuMoine", "CarnetDuMoineVide", "CleCoffreMoine",
       "RecetteMortFeinte"},
      {"CombiFiole", "ToolPince", "FioleAmbreGrisEtRecette", "FioleAmbreGris", "RecetteAntiPeste", nullptr},
      {"CombiPapierFroisse", "ToolMain", "FeuilletFroisse", "Plan", nullptr, nullptr},
      {on::kGlazierBookRule, "ToolMain", on::kGlazierBook, on::kGlazierBookOpen, on::kKeeperPaper3, nullptr},
      {"CombiMedaillon-1", "ToolMain", "MedaillonRunes", "MedaillonSIDH", nullptr, nullptr},
      {"CombiMedaillon-2", "ToolMain", "MedaillonSIDH", "MedaillonRunes", nullptr, nullptr},
      {"CombiPetitePierre-1", "ToolMain", "PetitePierre", "PetitePierreRetourne", nullptr, nullptr},
      {"CombiPetitePierre-2", "ToolMain", "PetitePierreRetourne", "PetitePierre", nullptr, nullptr},
      {"CombiCylindre-1", "ToolMain", "CylindrePetit", "CylindreGrand", nullptr, nullptr},
      {"CombiCylindre-2", "ToolMain", "CylindreGrand", "CylindrePetit", nullptr, nullptr},
  };
  // Every game rule is added with skip 0, and "=" in s3 makes the tool and the object the only
  // ingredients. When r2 and r3 are null, as in CombiPapierFroisse, the rule gets the single
  // result "Plan".
  for (const RuleDef& def : rules) AddRule(def.name, 0, def.tool, def.object, "=", def.r1, def.r2, def.r3);
}
