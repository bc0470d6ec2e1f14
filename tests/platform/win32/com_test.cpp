#include "platform/win32/com.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// What the objects below record of their lives.
std::vector<std::string> g_events;

class IThing : public IUnknown {
 public:
  virtual int Value() = 0;
};

template <class Count>
class Thing final : public win32::CRefCounted<IThing, Count> {
 public:
  int Value() override { return 7; }

 private:
  ~Thing() override { g_events.push_back("deleted"); }
  // The object must still be whole here: call into it.
  void OnFinalRelease() override { g_events.push_back("final " + std::to_string(Value())); }
};

template <class Count>
void CheckLife() {
  g_events.clear();
  IThing* thing = new Thing<Count>();
  EXPECT_EQ(thing->AddRef(), 2u);
  EXPECT_EQ(thing->AddRef(), 3u);
  EXPECT_EQ(thing->Release(), 2u);
  EXPECT_EQ(thing->Release(), 1u);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_EQ(g_events, (std::vector<std::string>{"final 7", "deleted"}));
}

TEST(CRefCounted, CountsAndDeletesAfterTheFinalHook) {
  CheckLife<ULONG>();
  CheckLife<std::atomic<ULONG>>();
}

TEST(CRefCounted, OffersNoOtherInterface) {
  IThing* thing = new Thing<ULONG>();
  void* out = &out;
  EXPECT_EQ(thing->QueryInterface(GUID{1, 2, 3, {4}}, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(thing->QueryInterface(GUID{}, nullptr), E_NOINTERFACE);
  thing->Release();
}

// An interface with Release only, as the input devices have.
class IReleaseOnly {
 public:
  virtual ~IReleaseOnly() = default;
  virtual ULONG Release() = 0;
};

class Plain final : public win32::CRefCounted<IReleaseOnly> {
 public:
  explicit Plain(bool* gone) : gone_(gone) {}
  ~Plain() override { *gone_ = true; }

 private:
  bool* gone_;
};

TEST(CRefCounted, ServesAnInterfaceWithReleaseOnly) {
  bool gone = false;
  auto* plain = new Plain(&gone);
  IReleaseOnly* object = plain;
  EXPECT_EQ(plain->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_FALSE(gone);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_TRUE(gone);
}

}  // namespace
