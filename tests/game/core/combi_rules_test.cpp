/*
 * Tests the rule and class tables of CCombiManager. The default constructor loads the game's
 * tables, checked here as 13 classes with their member counts and 23 rules matched against sample
 * pairs, while Tables::None gives an empty manager that a test fills itself. Other tests cover
 * class editing, how AddRule splits its six slots into ingredients and results and strips bracket
 * marks, the order in which rules are tried given their enabled and skip flags and class slots,
 * and the log lines CheckUnknownObjects writes. SetUp and TearDown reset the unique-id counter, so
 * the first match gets id 0.
 */
#include "game/core/combi_manager.h"
#include "game/core/object_names.h"

#include "tests/game/core/fake_clock.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class CombiRules : public ::testing::Test {
 protected:
  void SetUp() override { SetNextUniqueId(0); }
  void TearDown() override { SetNextUniqueId(0); }
  FakeObjectClock clock{100000};
};

TEST_F(CombiRules, GameClassesAndTheirMembers) {
  CCombiManager combi;
  // Member counts are set sizes, so a name added twice counts once.
  struct Size {
    const char* className;
    size_t members;
  };
  const std::vector<Size> sizes = {
      {"@ObjetsJetables", 19}, {"@ZoomObjects", 17},   {"@ObjetsCarnet", 20},
      {"@ObjetsAvatar", 14},   {"@Tools", 6},          {"@Cuilleres", 27},  // "CuillereArgile" is added twice
      {"@CuilleresPoudre", 9}, {"@Pipettes", 8},       {"@AmbresGris", 2},
      {"@IngredientsRecettes", 39}, {"@PlanchesAPain", 4}, {"@PuzzleSS_ObjetsCartouche", 6},
      {"@CombinaisonsReversibles", 10},
  };
  EXPECT_EQ(combi.GetClasses().size(), sizes.size());
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.className);
    ASSERT_NE(combi.GetClass(s.className), nullptr);
    EXPECT_EQ(combi.GetClass(s.className)->size(), s.members);
  }

  struct Member {
    const char* className;
    const char* object;
    bool member;
  };
  // Class and object names are compared exactly, case included, and an unknown class holds
  // nothing.
  const std::vector<Member> members = {
      {"@Tools", "ToolCrayon", true},
      {"@Tools", "ToolMain", false},  // the hand is not a tool
      {"@tools", "ToolCrayon", false},  // class names are exact
      {"@Tools", "toolcrayon", false},
      {"@Inconnue", "ToolCrayon", false},
      {"@IngredientsRecettes", "PipetteVin", true},  // copied in at construction
      {"@IngredientsRecettes", "FioleAmbreGris", true},
      {"@IngredientsRecettes", "PommesMandragore", true},
      {"@ObjetsJetables", "CordeCourte", true},
      {"@ZoomObjects", object_names::kKeyFiled, true},
      {"@ObjetsCarnet", object_names::kKeeperPaper4, true},
      {"@ObjetsAvatar", object_names::kStewardOutfit, true},
      {"@CombinaisonsReversibles", "CombiCylindre-2", true},
      {"@CombinaisonsReversibles", "CombiLettre-1", false},
  };
  for (const Member& m : members) {
    SCOPED_TRACE(std::string(m.className) + " " + m.object);
    EXPECT_EQ(combi.IsObjectOfClass(m.className, m.object), m.member);
  }
}

TEST_F(CombiRules, ClassDefinitions) {
  CCombiManager combi(CCombiManager::Tables::None);
  // Adding to a class that does not exist fails, while adding an existing member succeeds and
  // leaves a single copy.
  EXPECT_FALSE(combi.AddObjectToClass("@A", "x"));
  EXPECT_TRUE(combi.AddClass("@A"));
  EXPECT_TRUE(combi.AddObjectToClass("@A", "x"));
  EXPECT_TRUE(combi.AddObjectToClass("@A", "x"));
  EXPECT_TRUE(combi.AddClass("@B"));
  EXPECT_TRUE(combi.AddObjectToClass("@B", "y"));
  // The first argument is the destination and the second the source; a missing class on either
  // side fails.
  EXPECT_FALSE(combi.CopyClassMembers("@A", "@Missing"));
  EXPECT_FALSE(combi.CopyClassMembers("@Missing", "@A"));
  EXPECT_TRUE(combi.CopyClassMembers("@A", "@B"));
  // Copies the members of the moment; later members of the source stay out.
  EXPECT_TRUE(combi.AddObjectToClass("@B", "z"));
  EXPECT_EQ(*combi.GetClass("@A"), (std::set<std::string>{"x", "y"}));
  // Removing a name that is not a member still answers true; only a missing class fails.
  EXPECT_TRUE(combi.RemoveObjectFromClass("@A", "not a member"));
  EXPECT_TRUE(combi.RemoveObjectFromClass("@A", "x"));
  EXPECT_FALSE(combi.RemoveObjectFromClass("@Missing", "x"));
  EXPECT_FALSE(combi.IsObjectOfClass("@A", "x"));
  // Adding an existing class empties it.
  EXPECT_TRUE(combi.AddClass("@A"));
  EXPECT_TRUE(combi.GetClass("@A")->empty());
}

TEST_F(CombiRules, GameRulesFindTheirCombination) {
  CCombiManager combi;
  EXPECT_EQ(combi.GetRules().size(), 23u);
  struct Case {
    const char* a;
    const char* b;
    const char* rule;  // null: no combination
    int32_t indexA;
    int32_t indexB;
  };
  namespace on = object_names;
  const std::vector<Case> cases = {
      {"ToolCiseaux", "CordeUsee", "CombiVieilleCorde-1", 0, 1},
      {"ToolScalpel", "CordeUsee", "CombiVieilleCorde-2", 0, 1},
      {"CordeUsee", "ToolScalpel", "CombiVieilleCorde-2", 1, 0},
      {"ToolCiseaux", "LettreDuGarde", "CombiLettre-2", 0, 1},
      {"ToolScalpel", on::kKey, on::kKeyRule1, 0, 1},
      {"ToolCompas", on::kKeyFiled, on::kKeyRule4, 0, 1},
      {"ToolMain", on::kGlazierBook, on::kGlazierBookRule, 0, 1},
      {"ToolPince", "FioleAmbreGrisEtRecette", "CombiFiole", 0, 1},
      {"MedaillonSIDH", "ToolMain", "CombiMedaillon-2", 1, 0},
      {"ToolLoupe", "CordeUsee", nullptr, -1, -1},
      {"ToolCiseaux", "ToolCiseaux", nullptr, -1, -1},
      {"ToolMain", "PerruqueLongue", nullptr, -1, -1},
      {"toolciseaux", "CordeUsee", nullptr, -1, -1},
  };
  int32_t expectedId = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    // The indices start at 99, so each case shows they are written even on failure, where both
    // become -1.
    int32_t indexA = 99, indexB = 99;
    const SCombiMatch match = combi.FindCombination(CObjectEntry(c.a, 500, 40), CObjectEntry(c.b, 600, 41),
                                                    indexA, indexB);
    // Each index is the slot of that object in the rule's ingredients; swapping the objects swaps
    // the indices, as the two CombiVieilleCorde-2 cases show.
    EXPECT_EQ(indexA, c.indexA);
    EXPECT_EQ(indexB, c.indexB);
    if (!c.rule) {
      EXPECT_FALSE(match.found);
      EXPECT_EQ(match.id, -1);
      continue;
    }
    ASSERT_TRUE(match.found);
    EXPECT_EQ(match.id, expectedId++);  // failed searches consume no id
    EXPECT_EQ(combi.GetRuleName(match.id), c.rule);
    EXPECT_TRUE(combi.IsCombinationComplete(match.id));
    const CCombination* made = combi.GetCombination(match.id);
    ASSERT_NE(made, nullptr);
    // A fresh combination is complete with no walk started, and each slot holds the name, id,
    // timestamp and kFilled state of its object.
    EXPECT_FALSE(made->cursor.valid);
    const CCombiEntry& slotA = made->ingredients[static_cast<size_t>(indexA)];
    EXPECT_EQ(slotA.name, c.a);
    EXPECT_EQ(slotA.id, 40);
    EXPECT_EQ(slotA.timeStamp, 500u);
    EXPECT_EQ(slotA.state, CCombiEntry::kFilled);
    EXPECT_EQ(made->ingredients[static_cast<size_t>(indexB)].id, 41);
  }
  // The nine matches took ids 0 to 8.
  EXPECT_EQ(PeekNextUniqueId(), expectedId);
}

TEST_F(CombiRules, RuleGrammarAndEntrySyntax) {
  CCombiManager combi(CCombiManager::Tables::None);
  struct Case {
    const char* slots[6];
    std::vector<std::string> ingredients;
    std::vector<std::string> results;
  };
  // Slots are numbered one to six: with "=" in slot four a rule gets three ingredients, and with
  // "=" in slot five it gets four. The results are the slots after the separator, with null ones
  // left out.
  const std::vector<Case> cases = {
      {{"a", "b", "=", "r1", "r2", "r3"}, {"a", "b"}, {"r1", "r2", "r3"}},
      {{"a", "b", "=", "r1", nullptr, nullptr}, {"a", "b"}, {"r1"}},
      {{"a", "b", "c", "=", "r1", "r2"}, {"a", "b", "c"}, {"r1", "r2"}},
      {{"a", "b", "c", "=", nullptr, "r2"}, {"a", "b", "c"}, {"r2"}},
      {{"a", "b", "c", "d", "=", "r1"}, {"a", "b", "c", "d"}, {"r1"}},
      {{"a", "b", "c", "d", "=", nullptr}, {"a", "b", "c", "d"}, {}},
      // Without "=" in slots four and five, slot three is the separator,
      // whatever it holds.
      {{"a", "b", "x", "r1", "r2", nullptr}, {"a", "b"}, {"r1", "r2"}},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(n);
    const std::string name = "Rule" + std::to_string(n);
    EXPECT_TRUE(combi.AddRule(name, 0, c.slots[0], c.slots[1], c.slots[2], c.slots[3], c.slots[4], c.slots[5]));
    const CCombiRule* rule = combi.GetRule(name);
    ASSERT_NE(rule, nullptr);
    std::vector<std::string> ingredients, results;
    for (const auto& e : rule->ingredients) ingredients.push_back(e.name);
    for (const auto& e : rule->results) results.push_back(e.name);
    EXPECT_EQ(ingredients, c.ingredients);
    EXPECT_EQ(results, c.results);
    // New rules start enabled with the value 1.
    EXPECT_EQ(rule->enabled, 1);
  }

  // The second argument is the skip flag. Parentheses and braces are stripped from a name and
  // noted in its parenthesis or brace field; a square-bracketed result loses its brackets without
  // setting either field, yet IsBracketedResult reports it.
  EXPECT_TRUE(combi.AddRule("Brackets", 1, "(Paren)", "{Brace}", "=", "[Bracketed]", "Plain", nullptr));
  const CCombiRule* rule = combi.GetRule("Brackets");
  EXPECT_EQ(rule->skip, 1);
  EXPECT_EQ(rule->ingredients[0].name, "Paren");
  EXPECT_EQ(rule->ingredients[0].parenthesis, 1);
  EXPECT_EQ(rule->ingredients[0].brace, 0);
  EXPECT_EQ(rule->ingredients[1].name, "Brace");
  EXPECT_EQ(rule->ingredients[1].brace, 1);
  EXPECT_EQ(rule->results[0].name, "Bracketed");
  EXPECT_EQ(rule->results[0].parenthesis + rule->results[0].brace, 0);
  EXPECT_TRUE(combi.IsBracketedResult("Bracketed"));
  EXPECT_FALSE(combi.IsBracketedResult("Plain"));
  // A lone mark does not read past the text.
  EXPECT_TRUE(combi.AddIngredient("Brackets", "("));
  EXPECT_EQ(combi.GetRule("Brackets")->ingredients.back().name, "");
  EXPECT_TRUE(combi.AddResult("Brackets", "["));

  // Edits to a rule that does not exist fail.
  EXPECT_FALSE(combi.AddIngredient("Missing", "a"));
  EXPECT_FALSE(combi.AddResult("Missing", "a"));
  EXPECT_FALSE(combi.SetRuleEnabled("Missing", 1));
  // Re-creating a rule empties it.
  EXPECT_TRUE(combi.CreateRule("Rule0", 0));
  EXPECT_TRUE(combi.GetRule("Rule0")->ingredients.empty());
}

TEST_F(CombiRules, MatchingFollowsFlagsClassesAndNameOrder) {
  CCombiManager combi(CCombiManager::Tables::None);
  combi.AddClass("@Lames");
  combi.AddObjectToClass("@Lames", "Couteau");
  combi.AddObjectToClass("@Lames", "Hache");
  combi.AddRule("B-Lame", 0, "@Lames", "Buche", "=", "Copeaux", nullptr, nullptr);
  combi.AddRule("A-Couteau", 0, "Couteau", "Buche", "=", "Baton", nullptr, nullptr);
  combi.AddRule("C-Skip", 1, "Hache", "Buche", "=", "Planche", nullptr, nullptr);
  combi.AddRule("D-Deux", 0, "@Lames", "@Lames", "=", "Ciseaux", nullptr, nullptr);

  // Answers the matched rule's name, or an empty string, and removes each match again so the
  // pending list stays empty; ids are still used up.
  auto rule = [&](const char* a, const char* b, int32_t* ia = nullptr, int32_t* ib = nullptr) {
    int32_t indexA = 0, indexB = 0;
    const SCombiMatch m = combi.FindCombination(CObjectEntry(a, 0, 1), CObjectEntry(b, 0, 2), indexA, indexB);
    if (ia) *ia = indexA;
    if (ib) *ib = indexB;
    const std::string name = m.found ? combi.GetRuleName(m.id) : std::string();
    if (m.found) combi.RemoveCombination(m.id);
    return name;
  };
  // Rules are tried in name order, so A-Couteau comes before B-Lame.
  EXPECT_EQ(rule("Couteau", "Buche"), "A-Couteau");  // first in name order wins
  EXPECT_EQ(rule("Hache", "Buche"), "B-Lame");       // a skipped rule is never matched
  combi.SetRuleEnabled("A-Couteau", 0);
  EXPECT_EQ(rule("Couteau", "Buche"), "B-Lame");
  combi.SetRuleEnabled("A-Couteau", 2);  // only exactly 1 is enabled
  EXPECT_EQ(rule("Couteau", "Buche"), "B-Lame");
  combi.SetRuleEnabled("A-Couteau", 1);
  EXPECT_EQ(rule("Couteau", "Buche"), "A-Couteau");

  // Two objects that could fill the same class slot each need one of their own.
  int32_t ia = 0, ib = 0;
  // D-Deux has two class slots, each filled by its own object; Hache twice also fits, but a pair
  // outside the class fills neither slot and sets both indices to -1.
  EXPECT_EQ(rule("Hache", "Couteau", &ia, &ib), "D-Deux");
  EXPECT_EQ(ia, 0);
  EXPECT_EQ(ib, 1);
  EXPECT_EQ(rule("Hache", "Hache", &ia, &ib), "D-Deux");
  EXPECT_EQ(rule("Buche", "Buche", &ia, &ib), "");
  EXPECT_EQ(ia, -1);
  EXPECT_EQ(ib, -1);
  combi.SetRuleEnabled("D-Deux", 0);
  // With D-Deux disabled, no other rule takes two blades, so this pair finds nothing.
  EXPECT_EQ(rule("Hache", "Couteau"), "");
}

// Item lookup for CheckUnknownObjects that knows only the name Known.
bool KnownItem(const char* name) { return std::strcmp(name, "Known") == 0; }

TEST_F(CombiRules, CheckUnknownObjectsReportsInOrder) {
  CCombiManager combi(CCombiManager::Tables::None);
  combi.AddClass("@B");
  combi.AddObjectToClass("@B", "Known");
  combi.AddObjectToClass("@B", "NULL");
  combi.AddObjectToClass("@B", "Zed");
  combi.AddClass("@A");
  combi.AddObjectToClass("@A", "Missing");
  // R's ingredients become @Nope and @B, followed by Ghost and NULL from AddIngredient; its
  // results are @A, Known and Lost.
  combi.AddRule("R", 0, "@Nope", "@B", "=", "@A", "Known", "Lost");
  combi.AddIngredient("R", "Ghost");
  combi.AddIngredient("R", "NULL");
  LogCapture log;
  // The lookup is reset right after the check so that it does not reach other tests.
  SetCombiItemLookup(&KnownItem);
  combi.CheckUnknownObjects();
  SetCombiItemLookup(nullptr);
  // Class members come first, with classes and members in name order, then the rule's ingredients
  // and results. Known names, existing classes among ingredients and the name NULL are not
  // reported, and a class among the results gets its own message.
  const std::vector<std::string> expected = {
      "CCombiManager \\ CheckUnknownObjects: Unknown object 'Missing'.",
      "CCombiManager \\ CheckUnknownObjects: Unknown object 'Zed'.",
      "CCombiManager \\ CheckUnknownObjects: Unknown class '@Nope'.",
      "CCombiManager \\ CheckUnknownObjects: Unknown object 'Ghost'.",
      "CCombiManager \\ CheckUnknownObjects: a combi result is a class ('@A').",
      "CCombiManager \\ CheckUnknownObjects: Unknown object 'Lost'.",
  };
  EXPECT_EQ(LogCapture::Lines(), expected);
  // The check creates no combination.
  EXPECT_TRUE(combi.GetPendingCombinations().empty());
}

}  // namespace
