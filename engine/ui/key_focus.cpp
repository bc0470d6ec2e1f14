/*
 * Implements the single key queue and the shared focus bookkeeping. Creating the queue saves the
 * window's key hooks and installs its own static handlers, which turn each press into an action
 * code or a typed character and push it. Update re-pushes the last code while its key stays held,
 * and a key-up of that key stops it. CountIn and CountOut count the focusable items, so the first
 * one creates the queue and the last one releases it, restoring the saved hooks.
 */
#include "engine/ui/key_focus.h"

#include <new>

namespace {

// Created by Instance and set back to null by Release. The key hooks test it, so a key event with
// no queue is ignored.
CKeyboardQueue* g_queue = nullptr;

// The repeat timer's last time: one for the whole process.
bool g_clockStarted = false;
int32_t g_lastTime = 0;

// The engine key index of the window's last key; 0 when it has none.
int32_t LastKeyIndex() {
  // Platform keys outside the reverse map give 0, which ActionCodeOfKey also reads as "no action".
  const int32_t platform = g_keyboard.lastKey;
  if (platform < 0 || platform >= kPlatformKeyCount) return 0;
  return g_keyboard.reverseKeyMap[platform];
}

// Maps engine key indices to action codes by key name. Names that GetKeyCode does not resolve to
// an index from 1 to kKeyCodeCount-1 are skipped and leave 0.
struct ActionTable {
  int8_t codes[kKeyCodeCount] = {};
  ActionTable() {
    static const struct {
      const char* key;
      int8_t code;
    } kKeys[] = {
        {"backspace", UIKEY_BACKSPACE}, {"erase", UIKEY_DELETE},    {"enter", UIKEY_ENTER},
        {"home", UIKEY_HOME},           {"end", UIKEY_END},         {"numpadEnter", UIKEY_NUMPAD_ENTER},
        {"left", UIKEY_LEFT},           {"right", UIKEY_RIGHT},     {"up", UIKEY_UP},
        {"down", UIKEY_DOWN},           {"insert", UIKEY_INSERT},   {"pageUp", UIKEY_PAGE_UP},
        {"pageDown", UIKEY_PAGE_DOWN},  {"tab", UIKEY_TAB},         {"escape", UIKEY_ESCAPE},
    };
    for (const auto& k : kKeys) {
      const int32_t index = GetKeyCode(k.key);
      if (index > 0 && index < kKeyCodeCount) codes[index] = k.code;
    }
  }
};

}  // namespace

// ---- The queue ----------------------------------------------------------------------

CKeyboardQueue::CKeyboardQueue() : m_savedKeyDown(g_keyboard.keyDownHook), m_savedKeyUp(g_keyboard.keyUpHook) {
  // The previous hooks have already been copied aside by the member initialisers before these
  // replace them.
  const CInputFunctionHook down(&CKeyboardQueue::OnKeyDown);
  const CInputFunctionHook up(&CKeyboardQueue::OnKeyUp);
  g_keyboard.keyDownHook = down;
  g_keyboard.keyUpHook = up;
  Clear();
}

CKeyboardQueue::~CKeyboardQueue() = default;

CKeyboardQueue* CKeyboardQueue::Instance() {
  if (g_queue == nullptr) g_queue = new CKeyboardQueue();
  return g_queue;
}

CKeyboardQueue* CKeyboardQueue::Peek() { return g_queue; }

void CKeyboardQueue::Release() {
  if (g_queue == nullptr) return;
  g_keyboard.keyDownHook = g_queue->m_savedKeyDown;
  g_keyboard.keyUpHook = g_queue->m_savedKeyUp;
  delete g_queue;
  g_queue = nullptr;
}

int32_t CKeyboardQueue::ActionCodeOfKey(int32_t keyIndex) {
  // Built on the first call only; later calls reuse the same table.
  static const ActionTable table;
  if (keyIndex <= 0 || keyIndex >= kKeyCodeCount) return 0;
  return table.codes[keyIndex];
}

void CKeyboardQueue::ResetRepeatClock() {
  g_clockStarted = false;
  g_lastTime = 0;
}

void CKeyboardQueue::Clear() {
  m_count = 0;
  m_readPosition = 0;
}

void CKeyboardQueue::Push(int32_t code) {
  if (code == 0) return;
  // When the array is full, the codes already read are dropped and the unread tail moves to the
  // front. For example, with count 256 and read position 200, 56 codes move to slots 0 to 55 and
  // the new code goes to slot 56.
  if (m_count == kCapacity) {
    if (m_readPosition == 0) return;  // full of unread codes: the new one is lost
    const int32_t unread = kCapacity - m_readPosition;
    for (int32_t i = 0; i < unread; ++i) m_entries[i] = m_entries[m_readPosition + i];
    m_count = unread;
    m_readPosition = 0;
  }
  m_entries[m_count++] = code;
  // Each pushed code, a repeated one included, becomes the repeat code and restarts the timer. So
  // a held key repeats once each time more than 200 ms have gathered.
  m_repeatCode = code;
  m_elapsed = 0;
}

int32_t CKeyboardQueue::Pop() {
  if (m_readPosition == m_count) return 0;
  const int32_t code = m_entries[m_readPosition];
  // Read slots are zeroed. Once the last unread code is taken, both indices return to 0 and
  // filling starts again from the front.
  m_entries[m_readPosition] = 0;
  if (++m_readPosition == m_count) {
    m_readPosition = 0;
    m_count = 0;
  }
  return code;
}

void CKeyboardQueue::Update(int32_t time) {
  // The first call in the process only takes the base time, so its step adds nothing.
  if (!g_clockStarted) {
    g_clockStarted = true;
    g_lastTime = time;
  }
  if (m_repeatCode != 0) {
    // Unsigned subtraction still gives the forward step when the time value wraps around.
    m_elapsed += uint32_t(time) - uint32_t(g_lastTime);
    if (m_elapsed > kRepeatDelay) Push(m_repeatCode);
  }
  g_lastTime = time;
}

void CKeyboardQueue::StopRepeat(int32_t key) {
  // Only the release of the key that started the repeat stops it; releases of other keys are
  // ignored.
  if (key != m_heldKey) return;
  m_repeatCode = 0;
  m_heldKey = 0;
}

int32_t CKeyboardQueue::OnKeyDown(void* event) {
  (void)event;
  const int32_t character = TranslateKeyToChar();
  const int32_t key = LastKeyIndex();
  const int32_t action = ActionCodeOfKey(key);
  // A key with an action code is queued as the action, not as the character it would type.
  const int32_t code = action != 0 ? action : character;
  // A key with neither an action nor a character is not queued and leaves the held key unchanged.
  if (code != 0 && g_queue != nullptr) {
    g_queue->m_heldKey = key;
    g_queue->Push(code);
  }
  return 0;
}

int32_t CKeyboardQueue::OnKeyUp(void* event) {
  (void)event;
  if (g_queue != nullptr) g_queue->StopRepeat(LastKeyIndex());
  return 0;
}

// ---- Focus ----------------------------------------------------------------------------

CKeyboardReceiver* CKeyboardReceiver::s_focused = nullptr;
int32_t CKeyboardReceiver::s_count = 0;

CKeyboardReceiver::~CKeyboardReceiver() {
  // The item's own destructor has counted it out; this only guards against
  // a focused pointer outliving its item.
  if (s_focused == this) s_focused = nullptr;
}

void CKeyboardReceiver::SetFocus(bool focus) {
  if (focus) {
    // Only the old item's flag is cleared; it is not counted out.
    if (s_focused != nullptr) s_focused->m_focus = false;
    s_focused = this;
  }
  m_focus = focus;
}

void CKeyboardReceiver::HandleKeys(int32_t time) { CKeyboardQueue::Instance()->Update(time); }

// Focus moves to the newly initialised item even when it is already counted.
void CKeyboardReceiver::CountIn() {
  if (s_focused != nullptr) s_focused->m_focus = false;
  s_focused = this;
  m_focus = true;
  // An item initialised again without a release in between is counted once,
  // so that its one release can still give the hooks back.
  if (m_counted) return;
  // The first counted item creates the queue, which takes the window's hooks.
  if (s_count == 0) CKeyboardQueue::Instance();
  ++s_count;
  m_counted = true;
}

void CKeyboardReceiver::CountOut() {
  if (s_focused == this) s_focused = nullptr;
  if (!m_counted) return;
  m_counted = false;
  // The last counted item going out restores the hooks and destroys the queue.
  if (--s_count == 0) CKeyboardQueue::Release();
}
