// The key queue and keyboard focus, with key presses injected into the
// engine's keyboard state the way the DirectInput window delivers them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/ui/key_focus.h"

namespace {

// The character the fake layout gives for the next key (0 = none).
int32_t g_nextChar = 0;
int32_t FakeTranslation() { return g_nextChar; }

// What the window's hooks saw before the queue took them.
std::vector<std::string> g_previousHooks;
int32_t PreviousDown(void*) {
  g_previousHooks.push_back("down");
  return 0;
}
int32_t PreviousUp(void*) {
  g_previousHooks.push_back("up");
  return 0;
}

// DirectInput codes of the keys used below.
constexpr int32_t kDikEscape = 0x01, kDikBackspace = 0x0E, kDikA = 0x1E, kDikLeftShift = 0x2A, kDikF1 = 0x3B,
                  kDikE = 0x12, kDikLeft = 0xCB;

void Press(int32_t dik, int32_t character = 0) {
  g_nextChar = character;
  g_keyboard.keyDown[dik] = 1;
  g_keyboard.lastKey = dik;
  DispatchKeyDown(nullptr);
}
void Unpress(int32_t dik) {
  g_keyboard.keyDown[dik] = 0;
  g_keyboard.lastKey = dik;
  DispatchKeyUp(nullptr);
}

// A stand-in for the engine's item class with the operations the focusable
// item builds on.
class CTestItem {
 public:
  explicit CTestItem(int32_t kind) : m_kind(kind) {}
  virtual ~CTestItem() { CTestItem::Release(); }
  virtual bool Init(const char* name, float, float, float, float) {
    if (name == nullptr) return false;
    m_name = name;
    return true;
  }
  virtual void Release() { m_lastUpdate = -1; }
  virtual int32_t Update(int32_t ms) {
    const int32_t previous = m_lastUpdate < 0 ? ms : m_lastUpdate;
    m_lastUpdate = ms;
    return previous;
  }
  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  int32_t GetKind() const { return m_kind; }
  int32_t GetLastUpdate() const { return m_lastUpdate; }

 private:
  int32_t m_kind;
  std::string m_name;
  int32_t m_lastUpdate = -1;
  bool m_enabled = true;
};

using CTestReceiver = CKeyboardReceiverItemT<CTestItem>;

// A text box: drains the queue when it handles its keys.
class CTestBox : public CTestReceiver {
 public:
  void HandleKeys(int32_t time) override {
    CTestReceiver::HandleKeys(time);
    while (int32_t code = CKeyboardQueue::Instance()->Pop()) received.push_back(code);
  }
  std::vector<int32_t> received;
};

class KeyFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    SetKeyMap(g_directInputKeyMap, kKeyMapPairCount, &FakeTranslation);
    g_keyboard.keyDownHook = CInputFunctionHook(&PreviousDown);
    g_keyboard.keyUpHook = CInputFunctionHook(&PreviousUp);
    g_previousHooks.clear();
    CKeyboardQueue::ResetRepeatClock();
  }
  void TearDown() override {
    CKeyboardQueue::Release();
    g_keyboard.keyDownHook.Reset();
    g_keyboard.keyUpHook.Reset();
    EXPECT_EQ(CKeyboardReceiver::GetReceiverCount(), 0);
    EXPECT_EQ(CKeyboardReceiver::GetFocusedItem(), nullptr);
  }
  static std::vector<int32_t> Drain() {
    std::vector<int32_t> out;
    while (int32_t code = CKeyboardQueue::Instance()->Pop()) out.push_back(code);
    return out;
  }
};

TEST_F(KeyFocus, KeysBecomeActionCodesOrTheirCharacters) {
  CKeyboardQueue* queue = CKeyboardQueue::Instance();
  const struct {
    int32_t dik;
    int32_t character;  // what the layout types for it
    int32_t code;
  } cases[] = {
      {0x0E, 8, UIKEY_BACKSPACE}, {0xD3, 0, UIKEY_DELETE},     {0x1C, 13, UIKEY_ENTER},
      {0xC7, 0, UIKEY_HOME},      {0xCF, 0, UIKEY_END},        {0x9C, 13, UIKEY_NUMPAD_ENTER},
      {0xCB, 0, UIKEY_LEFT},      {0xCD, 0, UIKEY_RIGHT},      {0xC8, 0, UIKEY_UP},
      {0xD0, 0, UIKEY_DOWN},      {0xD2, 0, UIKEY_INSERT},     {0xC9, 0, UIKEY_PAGE_UP},
      {0xD1, 0, UIKEY_PAGE_DOWN}, {0x0F, 9, UIKEY_TAB},        {0x01, 27, UIKEY_ESCAPE},
      {kDikA, 'a', 'a'},          {kDikA, 'A', 'A'},           {0x39, ' ', ' '},
      // é (0xE9 in the Windows code page) arrives as a signed byte.
      {kDikE, -23, -23},
  };
  for (const auto& c : cases) {
    Press(c.dik, c.character);
    Unpress(c.dik);
    EXPECT_EQ(queue->Pop(), c.code) << std::hex << c.dik;
    EXPECT_EQ(queue->Pop(), 0);
  }
  // Shift and a function key alone queue nothing.
  Press(kDikLeftShift);
  Press(kDikF1);
  EXPECT_EQ(queue->GetUnreadCount(), 0);
  EXPECT_TRUE(g_previousHooks.empty()) << "the previous hooks are not called while the queue exists";
}

TEST_F(KeyFocus, TheQueueTakesTheWindowHooksAndGivesThemBack) {
  Press(kDikA, 'a');
  Unpress(kDikA);
  EXPECT_EQ(g_previousHooks, (std::vector<std::string>{"down", "up"}));
  g_previousHooks.clear();

  CKeyboardQueue* queue = CKeyboardQueue::Instance();
  EXPECT_EQ(CKeyboardQueue::Peek(), queue);
  EXPECT_EQ(CKeyboardQueue::Instance(), queue) << "one queue";
  Press(kDikA, 'a');
  Unpress(kDikA);
  EXPECT_TRUE(g_previousHooks.empty());
  EXPECT_EQ(queue->GetUnreadCount(), 1);

  CKeyboardQueue::Release();
  EXPECT_EQ(CKeyboardQueue::Peek(), nullptr);
  CKeyboardQueue::Release();  // without a queue: nothing
  Press(kDikA, 'a');
  Unpress(kDikA);
  EXPECT_EQ(g_previousHooks, (std::vector<std::string>{"down", "up"}));

  // Empty hooks stay empty across a queue's life.
  g_keyboard.keyDownHook.Reset();
  g_keyboard.keyUpHook.Reset();
  CKeyboardQueue::Instance();
  EXPECT_TRUE(g_keyboard.keyDownHook);
  CKeyboardQueue::Release();
  EXPECT_FALSE(g_keyboard.keyDownHook);
  EXPECT_FALSE(g_keyboard.keyUpHook);
}

TEST_F(KeyFocus, TheQueueKeepsOrderAndDropsCodesWhenFullOfUnreadOnes) {
  CKeyboardQueue* queue = CKeyboardQueue::Instance();
  queue->Push(0);
  EXPECT_EQ(queue->GetCount(), 0) << "code 0 never enters";
  for (int32_t i = 1; i <= 256; ++i) queue->Push(i + 100);
  EXPECT_EQ(queue->GetCount(), 256);
  queue->Push(999);  // the 257th unread code is dropped
  EXPECT_EQ(queue->GetCount(), 256);
  EXPECT_EQ(queue->GetRepeatCode(), 356) << "a dropped code changes nothing";

  EXPECT_EQ(queue->Pop(), 101);
  queue->Push(777);  // the 255 unread codes move to the front
  EXPECT_EQ(queue->GetReadPosition(), 0);
  EXPECT_EQ(queue->GetCount(), 256);
  std::vector<int32_t> all = Drain();
  ASSERT_EQ(all.size(), 256u);
  for (int32_t i = 0; i < 255; ++i) ASSERT_EQ(all[size_t(i)], 102 + i);
  EXPECT_EQ(all.back(), 777);
  EXPECT_EQ(queue->GetCount(), 0);
  EXPECT_EQ(queue->GetReadPosition(), 0);

  queue->Push(5);
  queue->Clear();
  EXPECT_EQ(queue->Pop(), 0);
}

TEST_F(KeyFocus, AHeldKeyRepeatsEveryTwoHundredMillisecondsOfItemTime) {
  CTestBox box;
  ASSERT_TRUE(box.Init("box", 0, 0, 1, 1));
  std::vector<int32_t> pushTimes;
  // 30 ms frames; Backspace goes down just before the frame at 0 ms and up
  // just before the frame at 660 ms.
  for (int32_t time = 0; time <= 900; time += 30) {
    if (time == 0) Press(kDikBackspace, 8);
    if (time == 660) Unpress(kDikBackspace);
    box.received.clear();
    box.Update(time);
    for (int32_t code : box.received) {
      EXPECT_EQ(code, UIKEY_BACKSPACE);
      pushTimes.push_back(time);
    }
  }
  // The press, then once more than 200 ms have accumulated, then every 210 ms.
  EXPECT_EQ(pushTimes, (std::vector<int32_t>{0, 210, 420, 630}));
}

TEST_F(KeyFocus, TheRepeatFollowsTheLastKeyAndOnlyItsReleaseStopsIt) {
  CKeyboardQueue* queue = CKeyboardQueue::Instance();
  Press(kDikA, 'a');
  Press(kDikLeft);
  EXPECT_EQ(queue->GetRepeatCode(), UIKEY_LEFT);
  Unpress(kDikA);
  EXPECT_EQ(queue->GetRepeatCode(), UIKEY_LEFT) << "releasing the first key does not stop it";
  Press(kDikLeftShift);
  EXPECT_EQ(queue->GetRepeatCode(), UIKEY_LEFT) << "a key without a code leaves the repeat running";
  Unpress(kDikLeftShift);
  EXPECT_EQ(queue->GetRepeatCode(), UIKEY_LEFT);
  Unpress(kDikLeft);
  EXPECT_EQ(queue->GetRepeatCode(), 0);
  EXPECT_EQ(queue->GetHeldKey(), 0);
  EXPECT_EQ(Drain(), (std::vector<int32_t>{'a', UIKEY_LEFT}));

  // Without a repeat code the timer only follows the time.
  queue->Update(0);
  queue->Update(1000);
  EXPECT_EQ(queue->GetUnreadCount(), 0);
}

TEST_F(KeyFocus, TheLastInitialisedItemHasTheFocusAndTheLastReleaseGivesTheHooksBack) {
  {
    CTestBox first, second;
    EXPECT_EQ(first.GetKind(), kKeyboardReceiverKind);
    EXPECT_FALSE(first.HasFocus());
    ASSERT_TRUE(first.Init("first", 0, 0, 1, 1));
    EXPECT_NE(CKeyboardQueue::Peek(), nullptr) << "the first focusable item creates the queue";
    ASSERT_TRUE(second.Init("second", 0, 0, 1, 1));
    EXPECT_FALSE(first.HasFocus());
    EXPECT_TRUE(second.HasFocus());
    EXPECT_EQ(CKeyboardReceiver::GetFocusedItem(), &second);
    EXPECT_EQ(CKeyboardReceiver::GetReceiverCount(), 2);

    // Keys typed while a focusable item exists never reach the old hooks.
    Press(kDikA, 'a');
    Unpress(kDikA);
    EXPECT_TRUE(g_previousHooks.empty());

    // Only the focused item drains the queue.
    first.Update(10);
    EXPECT_TRUE(first.received.empty());
    second.Update(10);
    EXPECT_EQ(second.received, (std::vector<int32_t>{'a'}));

    second.Release();
    EXPECT_EQ(CKeyboardReceiver::GetFocusedItem(), nullptr);
    EXPECT_FALSE(first.HasFocus()) << "the first does not get the focus back";
    second.Release();  // counted out once only
    EXPECT_EQ(CKeyboardReceiver::GetReceiverCount(), 1);
    EXPECT_NE(CKeyboardQueue::Peek(), nullptr);

    first.Release();
    EXPECT_EQ(CKeyboardReceiver::GetReceiverCount(), 0);
    EXPECT_EQ(CKeyboardQueue::Peek(), nullptr);
    Press(kDikA, 'a');
    EXPECT_EQ(g_previousHooks, (std::vector<std::string>{"down"}));
  }  // the destructors release again: nothing more is counted out
  EXPECT_EQ(CKeyboardReceiver::GetReceiverCount(), 0);

  // An item destroyed without a release counts itself out.
  {
    CTestBox box;
    box.Init("box", 0, 0, 1, 1);
  }
  EXPECT_EQ(CKeyboardReceiver::GetReceiverCount(), 0);
  EXPECT_EQ(CKeyboardQueue::Peek(), nullptr);

  // A failed Init counts nothing.
  CTestBox failed;
  EXPECT_FALSE(failed.Init(nullptr, 0, 0, 1, 1));
  EXPECT_EQ(CKeyboardReceiver::GetReceiverCount(), 0);
  EXPECT_FALSE(failed.HasFocus());
}

TEST_F(KeyFocus, SetFocusMovesTheFocusAndDisabledItemsIgnoreKeys) {
  CTestBox a, b;
  a.Init("a", 0, 0, 1, 1);
  b.Init("b", 0, 0, 1, 1);
  a.SetFocus(true);
  EXPECT_TRUE(a.HasFocus());
  EXPECT_FALSE(b.HasFocus());
  EXPECT_EQ(CKeyboardReceiver::GetFocusedItem(), &a);

  // False clears the flag only: a stays the focused item by name.
  a.SetFocus(false);
  EXPECT_FALSE(a.HasFocus());
  EXPECT_EQ(CKeyboardReceiver::GetFocusedItem(), &a);
  Press(kDikA, 'x');
  a.Update(0);
  b.Update(0);
  EXPECT_TRUE(a.received.empty());
  EXPECT_TRUE(b.received.empty());
  b.SetFocus(true);
  EXPECT_EQ(CKeyboardReceiver::GetFocusedItem(), &b);

  // A disabled item neither updates nor reads its keys.
  b.SetEnabled(false);
  b.Update(40);
  EXPECT_EQ(b.GetLastUpdate(), 0) << "not updated";
  EXPECT_TRUE(b.received.empty());
  b.SetEnabled(true);
  b.Update(50);
  EXPECT_EQ(b.GetLastUpdate(), 50);
  EXPECT_EQ(b.received, (std::vector<int32_t>{'x'}));
}

TEST_F(KeyFocus, AnItemInitialisedTwiceIsCountedOnce) {
  CTestBox box;
  box.Init("box", 0, 0, 1, 1);
  box.Init("box", 0, 0, 1, 1);
  EXPECT_EQ(CKeyboardReceiver::GetReceiverCount(), 1);
  box.Release();
  EXPECT_EQ(CKeyboardReceiver::GetReceiverCount(), 0);
  EXPECT_EQ(CKeyboardQueue::Peek(), nullptr) << "its one release gives the hooks back";
}

}  // namespace

// The engine's own focusable item is the template over the world model's item.
static_assert(std::is_base_of_v<CItem, CKeyboardReceiverItem>);
static_assert(std::is_base_of_v<CKeyboardReceiver, CKeyboardReceiverItem>);
