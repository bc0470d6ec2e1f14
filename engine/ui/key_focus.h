// Keyboard focus and the key queue. Items that take keyboard input (list
// boxes, text-entry boxes) receive it through one focused item at a time.
//
// CKeyboardQueue is one process-wide queue between the window's key hooks
// and the focused item. While it exists it owns the window's key-down and
// key-up hooks (the callables installed before are kept aside, not called,
// and put back when it is released): each key press becomes a user-interface
// action code (1 to 15) or the character the key types (a signed byte, so
// characters 128 to 255 arrive as -128 to -1), appended to a queue of 256
// entries; a held key repeats every 200 ms of item time; the focused item
// drains the queue during its update. Code 0 never enters the queue and
// means "empty" when read.
//
// CKeyboardReceiverItemT<Item> is the base of focusable items over the
// engine's item class: the most recently initialised focusable item has the
// focus, the first one creates the queue (which takes the hooks) and the
// release of the last one gives the hooks back. The focus bookkeeping that
// all focusable items share lives in CKeyboardReceiver.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/base/input.h"
#include "engine/world/item.h"

enum : int32_t {
  UIKEY_BACKSPACE = 1,
  UIKEY_DELETE = 2,
  UIKEY_ENTER = 3,
  UIKEY_HOME = 4,
  UIKEY_END = 5,
  UIKEY_NUMPAD_ENTER = 6,
  UIKEY_LEFT = 7,
  UIKEY_RIGHT = 8,
  UIKEY_UP = 9,
  UIKEY_DOWN = 10,
  UIKEY_INSERT = 11,
  UIKEY_PAGE_UP = 12,
  UIKEY_PAGE_DOWN = 13,
  UIKEY_TAB = 14,
  UIKEY_ESCAPE = 15,
};

// The item kind of focusable items ("Keyboard Receiver").
inline constexpr int32_t kKeyboardReceiverKind = 4;

class CKeyboardQueue {
 public:
  static constexpr int32_t kCapacity = 256;
  // A held key repeats once more than this many milliseconds have passed.
  static constexpr uint32_t kRepeatDelay = 200;

  // The queue, created on first use; creating it takes the window's hooks.
  static CKeyboardQueue* Instance();
  // Gives the window its previous hooks back and destroys the queue; does
  // nothing without a queue.
  static void Release();
  // The queue when it exists, without creating it.
  static CKeyboardQueue* Peek();
  // The action code of an engine key index; 0 for a key without one.
  static int32_t ActionCodeOfKey(int32_t keyIndex);

  void Clear();
  void Push(int32_t code);
  // The oldest unread code, or 0 when none is left.
  int32_t Pop();
  // The repeat timer, run from the focused item's key handling.
  void Update(int32_t time);
  void StopRepeat(int32_t key);

  // The window's hooks while the queue exists.
  static int32_t OnKeyDown(void* event);
  static int32_t OnKeyUp(void* event);

  int32_t GetCount() const { return m_count; }
  int32_t GetReadPosition() const { return m_readPosition; }
  int32_t GetUnreadCount() const { return m_count - m_readPosition; }
  int32_t GetRepeatCode() const { return m_repeatCode; }
  int32_t GetHeldKey() const { return m_heldKey; }
  uint32_t GetElapsed() const { return m_elapsed; }

  // The repeat timer's last time is one value for the whole process, taken
  // by the timer's first call; this forgets it (a restarted game clock).
  static void ResetRepeatClock();

 private:
  CKeyboardQueue();
  ~CKeyboardQueue();
  CKeyboardQueue(const CKeyboardQueue&) = delete;
  CKeyboardQueue& operator=(const CKeyboardQueue&) = delete;

  int32_t m_count = 0;
  int32_t m_readPosition = 0;
  int32_t m_repeatCode = 0;
  int32_t m_heldKey = 0;
  uint32_t m_elapsed = 0;
  int32_t m_entries[kCapacity] = {};
  CInputHookHolder m_savedKeyDown;
  CInputHookHolder m_savedKeyUp;
};

// The focus state shared by every focusable item.
class CKeyboardReceiver {
 public:
  CKeyboardReceiver() = default;
  virtual ~CKeyboardReceiver();
  CKeyboardReceiver(const CKeyboardReceiver&) = delete;
  CKeyboardReceiver& operator=(const CKeyboardReceiver&) = delete;

  virtual bool HasFocus() { return m_focus; }
  // True takes the focus from the focused item; false only clears this
  // item's flag (it stays the class-wide focused item until another one
  // takes the focus).
  virtual void SetFocus(bool focus);
  // Advances the repeat timer; subclasses drain the queue after it.
  virtual void HandleKeys(int32_t time);

  static CKeyboardReceiver* GetFocusedItem() { return s_focused; }
  static int32_t GetReceiverCount() { return s_count; }
  bool IsCounted() const { return m_counted; }

 protected:
  // The focus step of Init, after the item's own Init succeeded: takes the
  // focus and counts the item in (the first one creates the queue).
  void CountIn();
  // The focus step of Release: gives up being the focused item and counts
  // the item out once (the last one releases the queue).
  void CountOut();
  // The focus step of Update, after the item's own Update.
  void UpdateKeys(int32_t time) {
    if (m_focus) HandleKeys(time);
  }

 private:
  bool m_focus = false;
  bool m_counted = false;
  static CKeyboardReceiver* s_focused;
  static int32_t s_count;
};

// A focusable item over the engine's item class `Item`, which provides
// Init (name, x, y, width, height), Release, Update (time) and IsEnabled.
template <class Item>
class CKeyboardReceiverItemT : public Item, public CKeyboardReceiver {
 public:
  CKeyboardReceiverItemT() : Item(kKeyboardReceiverKind) {}
  ~CKeyboardReceiverItemT() override { ReleaseReceiver(); }

  bool Init(const char* name, float x, float y, float width, float height) override {
    if (!Item::Init(name, x, y, width, height)) return false;
    CountIn();
    return true;
  }
  void Release() override { ReleaseReceiver(); }
  // Nothing while the item is disabled; otherwise the item's update, then
  // the keys when the item has the focus.
  auto Update(int32_t time) -> decltype(this->Item::Update(time)) override {
    using Result = decltype(this->Item::Update(time));
    if (!Item::IsEnabled()) return Result();
    if constexpr (std::is_void_v<Result>) {
      Item::Update(time);
      UpdateKeys(time);
    } else {
      Result result = Item::Update(time);
      UpdateKeys(time);
      return result;
    }
  }

 private:
  void ReleaseReceiver() {
    Item::Release();
    CountOut();
  }
};

// The focusable items of the interface: text entries and lists.
using CKeyboardReceiverItem = CKeyboardReceiverItemT<CItem>;
