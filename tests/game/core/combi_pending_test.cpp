/*
 * Tests the pending combinations of CCombiManager: the step-by-step walk of a combination's
 * ingredients and then its results, the answers given for ids that name nothing, navigation and
 * removal in id order, single-slot lookups and releases, cloning, switching a combination to
 * another rule, committing and undoing, and fitting in a third object. SetUp and TearDown reset
 * the shared unique-id counter, so the first combination of each test gets id 0. Find builds a
 * combination from two named objects. Walk records a whole walk as "kind:name" strings, where
 * ingredients show as 0 and results as 1.
 */
#include "game/core/combi_manager.h"

#include "tests/game/core/fake_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CombiPending : public ::testing::Test {
 protected:
  void SetUp() override { SetNextUniqueId(0); }
  void TearDown() override { SetNextUniqueId(0); }

  // The first object gets timestamp 10 and id 100, and the second gets timestamp 20 and id 200;
  // the tests later check these values in the slots. The slot indices are discarded, and m.id is
  // returned even when the match failed.
  int32_t Find(const char* a, const char* b) {
    int32_t ia = 0, ib = 0;
    const SCombiMatch m = combi.FindCombination(CObjectEntry(a, 10, 100), CObjectEntry(b, 20, 200), ia, ib);
    EXPECT_TRUE(m.found) << a << " + " << b;
    return m.id;
  }

  // The kinds and names of a whole walk, from GetFirstResult to the end.
  std::vector<std::string> Walk(int32_t id) {
    std::vector<std::string> steps;
    // A walk must open with GetFirstResult; the loop stops at the first kEnd step.
    for (SCombiStep s = combi.GetFirstResult(id); s.kind != SCombiStep::kEnd; s = combi.GetNextResult(id))
      steps.push_back(std::to_string(s.kind) + ":" + s.entry.name);
    return steps;
  }

  // Declared before combi, so it is built before the manager and destroyed after it.
  FakeObjectClock clock{50000};
  CCombiManager combi;
};

TEST_F(CombiPending, WalkGoesThroughIngredientsThenResults) {
  const int32_t id = Find("ToolCiseaux", "PerruqueLongue");
  EXPECT_EQ(combi.GetNextResult(id).kind, SCombiStep::kEnd);  // not started yet

  // The walk starts at ingredient 0, the first object Find passed, with its id 100 and state
  // kFilled.
  const SCombiStep first = combi.GetFirstResult(id);
  EXPECT_EQ(first.kind, SCombiStep::kIngredient);
  EXPECT_EQ(first.entry.name, "ToolCiseaux");
  EXPECT_EQ(first.entry.id, 100);
  EXPECT_EQ(first.entry.state, CCombiEntry::kFilled);
  const std::vector<std::string> rest = {"0:PerruqueLongue", "1:PerruqueCourte", "1:Moustaches"};
  for (const std::string& expected : rest) {
    const SCombiStep s = combi.GetNextResult(id);
    EXPECT_EQ(std::to_string(s.kind) + ":" + s.entry.name, expected);
  }
  // Past the end, calls keep returning kEnd with a default entry instead of wrapping round, and
  // afterwards the stage reads 2.
  for (int n = 0; n < 3; ++n) {
    const SCombiStep end = combi.GetNextResult(id);
    EXPECT_EQ(end.kind, SCombiStep::kEnd);
    EXPECT_EQ(end.entry, CCombiEntry{});
  }
  EXPECT_EQ(combi.GetCombination(id)->stage, 2);
  // A new walk starts from the first ingredient again.
  EXPECT_EQ(Walk(id), (std::vector<std::string>{"0:ToolCiseaux", "0:PerruqueLongue", "1:PerruqueCourte",
                                                 "1:Moustaches"}));
  EXPECT_EQ(combi.GetRuleName(id), "CombiPerruque");
}

TEST_F(CombiPending, WalkOfListsWithoutIngredientsOrEntries) {
  // Tables::None gives an empty manager, so only the rules made here exist.
  CCombiManager bare(CCombiManager::Tables::None);
  bare.CreateRule("OnlyResults", 0);
  bare.AddResult("OnlyResults", "R");
  bare.CreateRule("Nothing", 0);
  const int32_t a = bare.UndoCombination(CObjectEntry("R", 0, 1)).id;  // a pending copy of "OnlyResults"
  ASSERT_GE(a, 0);
  // With no ingredients, the first step is already a result, and the single result ends the walk.
  EXPECT_EQ(bare.GetFirstResult(a).kind, SCombiStep::kResult);
  EXPECT_EQ(bare.GetNextResult(a).kind, SCombiStep::kEnd);
  ASSERT_TRUE(bare.SetCombinationRule(a, "Nothing"));
  // After switching to a rule with two empty lists, the walk ends at once at stage 2, and both
  // checks hold because there is nothing to fill or return.
  EXPECT_EQ(bare.GetFirstResult(a).kind, SCombiStep::kEnd);
  EXPECT_EQ(bare.GetCombination(a)->stage, 2);
  EXPECT_TRUE(bare.IsCombinationComplete(a));  // no ingredients
  EXPECT_TRUE(bare.AreAllResultsReturned(a));  // no results
}

TEST_F(CombiPending, UnknownIdsAnswerWithoutChange) {
  const int32_t id = Find("ToolMain", "CylindrePetit");
  // An id 50 past the only combination names nothing.
  const int32_t unknown = id + 50;
  EXPECT_FALSE(combi.IsCombinationComplete(unknown));
  EXPECT_EQ(combi.GetFirstResult(unknown).kind, SCombiStep::kEnd);
  EXPECT_EQ(combi.GetNextResult(unknown).kind, SCombiStep::kEnd);
  EXPECT_EQ(combi.GetRuleName(unknown), "");
  EXPECT_EQ(combi.GetCombination(unknown), nullptr);
  CCombiCursor cursor;
  EXPECT_FALSE(combi.GetCursor(unknown, cursor));
  EXPECT_FALSE(combi.HasFilledIngredient(unknown));
  EXPECT_EQ(combi.ReleaseIngredient(unknown, "ToolMain"), 0);
  // AreAllResultsReturned is the one query here that answers true for an unknown id.
  EXPECT_TRUE(combi.AreAllResultsReturned(unknown));
  EXPECT_FALSE(combi.FindIngredientEntry(unknown, CObjectEntry("ToolMain", 0, 0)).found);
  EXPECT_EQ(combi.FindResult(unknown, "CylindreGrand").kind, SCombiStep::kEnd);
  EXPECT_FALSE(combi.SetCombinationRule(unknown, "CombiPerruque"));
  EXPECT_FALSE(combi.SetCombinationRule(id, "NoSuchRule"));
  EXPECT_EQ(combi.ExtendCombination(unknown, CObjectEntry("X", 0, 0)), -1);
  EXPECT_EQ(combi.GetPreviousCombinationId(unknown), -1);
  EXPECT_EQ(combi.GetNextCombinationId(unknown), -1);
  EXPECT_FALSE(combi.IsFirstCombination(unknown));
  combi.FillAllResults(unknown);
  combi.CommitCombination(unknown);
  // Cloning an unknown id makes nothing and uses no id.
  const int32_t next = PeekNextUniqueId();
  EXPECT_EQ(combi.CloneCombination(unknown), -1);
  EXPECT_EQ(PeekNextUniqueId(), next);
  EXPECT_EQ(combi.RemoveCombination(unknown), 0);
  // None of the calls above changed the manager: the combination from Find is still the only
  // pending one, and nothing was committed.
  EXPECT_EQ(combi.GetPendingCombinations().size(), 1u);
  EXPECT_TRUE(combi.GetCommittedCombinations().empty());
}

TEST_F(CombiPending, RemovalAndNavigationFollowIdOrder) {
  const int32_t a = Find("ToolMain", "CylindrePetit");
  NextUniqueId();  // an inventory object takes an id in between
  const int32_t b = Find("ToolMain", "CylindreGrand");
  const int32_t c = Find("ToolMain", "PetitePierre");
  // a takes 0 and the extra call takes 1, so b and c get 2 and 3; navigation steps over the gap.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(combi.GetFirstCombinationId(), a);
  EXPECT_EQ(combi.GetNextCombinationId(a), b);
  EXPECT_EQ(combi.GetNextCombinationId(c), -1);
  EXPECT_EQ(combi.GetPreviousCombinationId(b), a);
  EXPECT_EQ(combi.GetPreviousCombinationId(a), -1);
  EXPECT_TRUE(combi.IsFirstCombination(a));
  EXPECT_FALSE(combi.IsFirstCombination(b));
  EXPECT_TRUE(combi.IsLastCombination(c));
  EXPECT_FALSE(combi.IsLastCombination(b));

  EXPECT_EQ(combi.RemoveCombination(b), c);   // the next larger id
  EXPECT_EQ(combi.RemoveCombination(c), a);   // none larger: the next smaller
  EXPECT_EQ(combi.RemoveCombination(a), -1);  // the only one
  EXPECT_EQ(combi.GetFirstCombinationId(), -1);
  // Once removed, a is no longer known, so it is not the last one either.
  EXPECT_FALSE(combi.IsLastCombination(a));
}

TEST_F(CombiPending, SlotOperations) {
  const int32_t id = Find("ToolScalpel", "CarnetDuMoine");
  EXPECT_TRUE(combi.HasFilledIngredient(id));

  // The entry comes back holding the object Find put in, with id 100, while FindResultEntry looks
  // only in the results list.
  const SCombiSlot scalpel = combi.FindIngredientEntry(id, CObjectEntry("ToolScalpel", 0, 0));
  ASSERT_TRUE(scalpel.found);
  EXPECT_EQ(scalpel.entry.id, 100);
  EXPECT_TRUE(combi.FindResultEntry(id, CObjectEntry("CleCoffreMoine", 0, 0)).found);
  EXPECT_FALSE(combi.FindResultEntry(id, CObjectEntry("ToolScalpel", 0, 0)).found);

  // Found by equal name or by class; the walk is the one of GetFirstResult.
  const SCombiStep key = combi.FindResult(id, "CleCoffreMoine");
  EXPECT_EQ(key.kind, SCombiStep::kResult);
  EXPECT_EQ(key.entry.name, "CleCoffreMoine");
  // A class name matches by membership; the scalpel turns up as an ingredient because the walk
  // visits ingredients before results.
  const SCombiStep tool = combi.FindResult(id, "@Tools");
  EXPECT_EQ(tool.kind, SCombiStep::kIngredient);
  EXPECT_EQ(tool.entry.name, "ToolScalpel");
  EXPECT_EQ(combi.FindResult(id, "@Pipettes").kind, SCombiStep::kEnd);

  // Releasing answers 0 the first time and -1 once the slot is already empty; a single release is
  // enough to make the combination incomplete.
  EXPECT_EQ(combi.ReleaseIngredient(id, "CarnetDuMoine"), 0);
  EXPECT_EQ(combi.ReleaseIngredient(id, "CarnetDuMoine"), -1);  // already released
  EXPECT_FALSE(combi.IsCombinationComplete(id));
  EXPECT_EQ(combi.ReleaseIngredient(id, "ToolScalpel"), 0);
  EXPECT_FALSE(combi.HasFilledIngredient(id));

  // The results start out not all returned; FillAllResults leaves every result slot kFilled.
  EXPECT_FALSE(combi.AreAllResultsReturned(id));
  combi.FillAllResults(id);
  for (const CCombiEntry& e : combi.GetCombination(id)->results) EXPECT_EQ(e.state, CCombiEntry::kFilled);

  // Walked entries are copies.
  SCombiStep first = combi.GetFirstResult(id);
  first.entry.name = "Changed";
  EXPECT_EQ(combi.GetCombination(id)->ingredients[0].name, "ToolScalpel");
  // The walk just started put the cursor on the first ingredient: list 0, index 0.
  CCombiCursor cursor;
  ASSERT_TRUE(combi.GetCursor(id, cursor));
  EXPECT_TRUE(cursor.valid);
  EXPECT_EQ(cursor.list, 0);
  EXPECT_EQ(cursor.index, 0u);
}

TEST_F(CombiPending, CloneAndSetRule) {
  const int32_t id = Find("ToolPince", "FioleAmbreGrisEtRecette");
  // After these two steps, the original stands at its second ingredient.
  combi.GetFirstResult(id);
  combi.GetNextResult(id);
  // The clone gets a fresh id and the same rule, its walk position included.
  const int32_t clone = combi.CloneCombination(id);
  EXPECT_NE(clone, id);
  EXPECT_EQ(combi.GetRuleName(clone), "CombiFiole");
  // The clone goes on from where the original stood.
  EXPECT_EQ(combi.GetNextResult(clone).entry.name, "FioleAmbreGris");

  // The switch replaces both lists with the new rule's entries, all kFilled, and resets the stage
  // to 0. The next step is then the new rule's second ingredient, not its first, while the
  // original keeps its own rule.
  ASSERT_TRUE(combi.SetCombinationRule(clone, "CombiPerruque"));
  const CCombination* c = combi.GetCombination(clone);
  EXPECT_EQ(c->ingredients[1].name, "PerruqueLongue");
  for (const auto& e : c->ingredients) EXPECT_EQ(e.state, CCombiEntry::kFilled);
  for (const auto& e : c->results) EXPECT_EQ(e.state, CCombiEntry::kFilled);
  EXPECT_EQ(c->stage, 0);
  EXPECT_EQ(combi.GetNextResult(clone).entry.name, "PerruqueLongue");
  EXPECT_EQ(combi.GetRuleName(id), "CombiFiole");
}

TEST_F(CombiPending, CommitAndUndo) {
  const int32_t id = Find("ToolMain", "MedaillonRunes");
  // Committing copies the combination into the committed map under the same id; each committed
  // result is filled and carries that id.
  combi.CommitCombination(id);
  ASSERT_EQ(combi.GetCommittedCombinations().count(id), 1u);
  EXPECT_EQ(combi.GetPendingCombinations().count(id), 1u);  // the pending one stays
  const CCombiEntry& produced = combi.GetCommittedCombinations().at(id).results[0];
  EXPECT_EQ(produced.state, CCombiEntry::kFilled);
  EXPECT_EQ(produced.id, id);

  // The produced object carries the combination's id: its committed results
  // can be walked, and taking it apart brings the combination back.
  const CObjectEntry sidh("MedaillonSIDH", 0, id);
  EXPECT_EQ(combi.GetFirstCommittedResult(sidh).kind, SCombiStep::kIngredient);
  EXPECT_EQ(combi.GetNextCommittedResult(sidh).entry.name, "MedaillonRunes");
  EXPECT_EQ(combi.GetNextCommittedResult(sidh).entry.name, "MedaillonSIDH");
  EXPECT_EQ(combi.GetFirstCommittedResult(CObjectEntry("MedaillonSIDH", 0, 999)).kind, SCombiStep::kEnd);

  // Undoing removes the committed copy and yields a pending combination of the same rule. It holds
  // the original objects (id 200 is Find's second object), with the ingredients kFilled and the
  // results kReturned.
  const SCombiMatch undone = combi.UndoCombination(sidh);
  ASSERT_TRUE(undone.found);
  EXPECT_TRUE(combi.GetCommittedCombinations().empty());
  const CCombination* back = combi.GetCombination(undone.id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(combi.GetRuleName(undone.id), "CombiMedaillon-1");
  EXPECT_EQ(back->ingredients[1].id, 200);  // the objects that went in
  for (const auto& e : back->ingredients) EXPECT_EQ(e.state, CCombiEntry::kFilled);
  for (const auto& e : back->results) EXPECT_EQ(e.state, CCombiEntry::kReturned);
  EXPECT_TRUE(combi.AreAllResultsReturned(undone.id));

  // Without a committed combination, the first rule in name order that
  // produces the object is taken apart, enabled or not.
  combi.SetRuleEnabled("CombiLettre-1", 0);
  const SCombiMatch fromRule = combi.UndoCombination(CObjectEntry("RoseRouge", 0, 12345));
  ASSERT_TRUE(fromRule.found);
  EXPECT_EQ(combi.GetRuleName(fromRule.id), "CombiLettre-1");
  EXPECT_FALSE(combi.GetCombination(fromRule.id)->cursor.valid);
  EXPECT_FALSE(combi.UndoCombination(CObjectEntry("ToolMain", 0, 12345)).found);
}

TEST_F(CombiPending, ExtendFitsAThirdObject) {
  CCombiManager bare(CCombiManager::Tables::None);
  // @Poudres holds Sel and Soufre; Melange takes Mortier and Pilon, and Recette takes a powder
  // plus both of them.
  bare.AddClass("@Poudres");
  bare.AddObjectToClass("@Poudres", "Sel");
  bare.AddObjectToClass("@Poudres", "Soufre");
  bare.AddRule("Melange", 0, "Mortier", "Pilon", "=", "Poudre", nullptr, nullptr);
  bare.AddRule("Recette", 0, "@Poudres", "Mortier", "Pilon", "=", "Onguent", "Fumee");
  int32_t ia = 0, ib = 0;
  // Recette also needs a powder, so the pair alone matches Melange.
  const SCombiMatch m = bare.FindCombination(CObjectEntry("Pilon", 1, 10), CObjectEntry("Mortier", 2, 11), ia, ib);
  ASSERT_TRUE(m.found);
  EXPECT_EQ(bare.GetRuleName(m.id), "Melange");

  EXPECT_EQ(bare.ExtendCombination(m.id, CObjectEntry("Craie", 3, 12)), -1);  // no rule takes it
  EXPECT_EQ(bare.GetRuleName(m.id), "Melange");

  // Soufre fits Recette's class slot, so the call answers 0 and the combination switches rule;
  // Soufre with id 12 takes slot 0, and the two earlier objects move to the slots of their names.
  EXPECT_EQ(bare.ExtendCombination(m.id, CObjectEntry("Soufre", 3, 12)), 0);
  const CCombination* c = bare.GetCombination(m.id);
  EXPECT_EQ(bare.GetRuleName(m.id), "Recette");
  ASSERT_EQ(c->ingredients.size(), 3u);
  EXPECT_EQ(c->ingredients[0].name, "Soufre");
  EXPECT_EQ(c->ingredients[0].id, 12);
  EXPECT_EQ(c->ingredients[1].id, 11);  // the earlier objects keep their slots' objects
  EXPECT_EQ(c->ingredients[2].id, 10);
  EXPECT_TRUE(bare.IsCombinationComplete(m.id));
  ASSERT_EQ(c->results.size(), 2u);
  EXPECT_EQ(c->results[1].name, "Fumee");
}

}  // namespace
