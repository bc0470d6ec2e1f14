/*
 * Tests the object type registry: CRC-32 ids, registration of two test classes into a parent
 * chain, lookup by name and by id, inheritance checks, per-type method tables with inheritance and
 * hiding, and values stored per pair of types. Both test classes are registered during static
 * initialisation through s_registered, so every test can rely on their type records existing.
 * Methods and pair values added by the later tests stay in the shared registry for the rest of the
 * run.
 */
#include "engine/base/object.h"

#include "engine/base/crc32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Crc32, KnownValues) {
  // 0xCBF43926 is the standard CRC-32 check value for the nine digits; an empty or null string
  // hashes to 0.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32(static_cast<const char*>(nullptr)), 0u);
}

// Each test class answers its own s_type through GetType, so lookups on an instance start at the
// most derived record. RegisterObjectClass receives s_count and s_type by reference.
class CTestBase : public CReferenceCountedObject {
 public:
  CObjectType* GetType() const override { return s_type; }
  ~CTestBase() override = default;
  static CObjectType* s_type;
  static int32_t s_count;
};
CObjectType* CTestBase::s_type = nullptr;
int32_t CTestBase::s_count = 0;

class CTestDerived : public CTestBase {
 public:
  CObjectType* GetType() const override { return s_type; }
  static CObjectType* s_type;
  static int32_t s_count;
  int32_t extra = 0;
};
CObjectType* CTestDerived::s_type = nullptr;
int32_t CTestDerived::s_count = 0;

// Only the derived class is registered with a factory; the test below checks that the record keeps
// this exact function.
CObject* MakeDerived() { return new CTestDerived(); }

// The comma expression runs both registrations in order while initialising a constant. This
// ensures the base record exists before the derived one names it as parent; the value itself is
// never read.
[[maybe_unused]] const int32_t s_registered =
    (RegisterObjectClass<CTestBase>(CTestBase::s_count, CTestBase::s_type, CReferenceCountedObject::s_type,
                                    "CTestBase"),
     RegisterObjectClass<CTestDerived>(CTestDerived::s_count, CTestDerived::s_type, CTestBase::s_type,
                                       "CTestDerived", MakeDerived));

TEST(ObjectTypes, RecordsAreFoundByNameAndChained) {
  CObjectType* root = FindObjectTypeByName("CObject");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, CObject::s_type);
  EXPECT_EQ(FindObjectTypeById(Crc32("CReferenceCountedObject")), CReferenceCountedObject::s_type);
  CObjectType* derived = FindObjectTypeByName("CTestDerived");
  ASSERT_EQ(derived, CTestDerived::s_type);
  EXPECT_EQ(derived->instanceSize, int32_t(sizeof(CTestDerived)));
  EXPECT_EQ(derived->factory, &MakeDerived);
  EXPECT_EQ(FindObjectTypeByName("CNothing"), nullptr);

  EXPECT_TRUE(derived->IsDerivedFrom(root));
  EXPECT_TRUE(derived->IsDerivedFrom(CReferenceCountedObject::s_type));
  // The check is strict and runs only up the parent chain: a type is not derived from itself, from
  // null, or from its own descendants.
  EXPECT_FALSE(derived->IsDerivedFrom(derived));
  EXPECT_FALSE(derived->IsDerivedFrom(nullptr));
  EXPECT_FALSE(root->IsDerivedFrom(derived));
  EXPECT_GE(CObject::s_registrations, 2);  // once per including unit
}

TEST(ObjectTypes, ADuplicateIdKeepsTheFirstRecord) {
  // The name, and so the id, is already taken by CTestBase, so lookups keep returning the first
  // record.
  auto* second = new CObjectType(nullptr, "CTestBase", 4, nullptr, nullptr);
  EXPECT_EQ(FindObjectTypeByName("CTestBase"), CTestBase::s_type);
  delete second;  // never entered, so the registry does not own it
}

int32_t ReturnOne(CObject*) { return 1; }
int32_t ReturnTwo(CObject*) { return 2; }
int32_t ReturnThree(CObject*) { return 3; }

TEST(ObjectTypes, MethodsAreInheritedAndHidden) {
  RegisterObjectMethod(CTestBase::s_type, "Size", CObjectMethod(ReturnOne, 0, "Size", 0));
  RegisterObjectMethod(CTestBase::s_type, "Kind", CObjectMethod(ReturnTwo, 0, "Kind", 0));
  RegisterObjectMethod(CTestDerived::s_type, "Kind", CObjectMethod(ReturnThree, 0, "Kind", 0));
  RegisterObjectMethod(CTestDerived::s_type, "Kind", CObjectMethod(ReturnOne, 0, "Kind", 0));  // kept: first
  // A null type is ignored.
  RegisterObjectMethod(nullptr, "Kind", CObjectMethod(ReturnOne, 0, "Kind", 0));

  CTestDerived d;
  EXPECT_EQ(d.CallMethod("Size"), 1);
  // Lookup starts at the instance's own type and walks up: Kind is found on derived (3), Size only
  // on base (1), and an unknown name gives 0.
  EXPECT_EQ(d.CallMethod("Kind"), 3);
  EXPECT_EQ(d.CallMethod("Missing"), 0);
  CTestBase* b = &d;
  // Asking the base record directly skips the derived entry and reaches the hidden ReturnTwo.
  EXPECT_EQ(FindObjectMethod(CTestBase::s_type, "Kind")->function(b), 2);

  std::vector<int32_t> seen;
  // Iterators are compared only with ==, hence the negation. The walk covers the derived table,
  // then the base table, and does not drop the hidden base Kind.
  for (auto it = d.MethodsBegin(); !(it == d.MethodsEnd()); ++it) seen.push_back(it->function(&d));
  // Derived's one entry, then base's two in ascending id order.
  uint32_t kind = Crc32("Kind"), size = Crc32("Size");
  // The order within the base table depends on the CRC values, so the expected order is computed
  // at run time.
  std::vector<int32_t> expected = {3, kind < size ? 2 : 1, kind < size ? 1 : 2};
  EXPECT_EQ(seen, expected);
  // The result 2 comes only from base Kind, so the entry found carries Kind's CRC as its id.
  ASSERT_NE(d.FindMethodReturning(2), nullptr);
  EXPECT_EQ(d.FindMethodReturning(2)->id, kind);
  EXPECT_EQ(d.FindMethodReturning(7), nullptr);
}

TEST(ObjectTypes, PairValuesPreferTheNearestOtherTypeThenTheNearestType) {
  CObjectType* base = CTestBase::s_type;
  CObjectType* derived = CTestDerived::s_type;
  CObjectType* root = CObject::s_type;
  // Values are keyed by a number and two types. With nothing stored yet under key 7, both reads
  // give 0.
  EXPECT_EQ(GetTypePairValue(7, derived, derived), 0);
  EXPECT_EQ(GetTypePairValue(7, derived, nullptr), 0);
  // On an absent pair, the setter answers the value just stored.
  EXPECT_EQ(SetTypePairValue(7, base, root, 10), 10);  // absent: answers the new value
  EXPECT_EQ(GetTypePairValue(7, derived, derived), 10);  // found through both parent chains
  EXPECT_EQ(SetTypePairValue(7, base, derived, 20), 20);
  EXPECT_EQ(GetTypePairValue(7, base, derived), 20);  // the other type itself beats its parent
  EXPECT_EQ(SetTypePairValue(7, derived, derived, 30), 30);
  EXPECT_EQ(GetTypePairValue(7, derived, derived), 30);  // the type itself beats its parent
  EXPECT_EQ(SetTypePairValue(7, derived, derived, 31), 30);  // replacing answers the previous value
  EXPECT_EQ(GetTypePairValue(7, derived, derived), 31);
}

}  // namespace
