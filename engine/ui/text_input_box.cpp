/*
 * Implements a single-line text box. A click inside takes keyboard focus; while focused, each
 * Update drains the keyboard queue into a fixed buffer with a caret, insert or overwrite mode and
 * dead-key accents. Enter hands the text to the callback, and OnPaint draws the background sprite,
 * the caret and the text in the inner rectangle.
 */
#include "engine/ui/text_input_box.h"

#include <algorithm>
#include <cstring>

#include "engine/base/log.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/item_parts.h"
#include "engine/ui/slider_item.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/ui_host.h"
#include "engine/world/world_host.h"

namespace {

// The four dead-key accents as the queue delivers them.
constexpr int32_t kDiaeresis = -88;  // 0xA8
constexpr int32_t kCircumflex = 0x5E;
constexpr int32_t kGrave = 0x60;
constexpr int32_t kTilde = 0x7E;

// An accent waiting for the next key, 0 when none; shared by every box.
int32_t g_pendingAccent = 0;

// Letters and what each accent makes of them (Windows code page).
struct Composition {
  int32_t accent;
  const char* letters;
  const char* composed;
};
// Each letter's position in letters picks the byte at the same position in composed.
const Composition kCompositions[] = {
    {kDiaeresis, "aeiouyAEIOU", "\xE4\xEB\xEF\xF6\xFC\xFF\xC4\xCB\xCF\xD6\xDC"},
    {kCircumflex, "aeiouAEIOU", "\xE2\xEA\xEE\xF4\xFB\xC2\xCA\xCE\xD4\xDB"},
    {kGrave, "aeiouAEIOU", "\xE0\xE8\xEC\xF2\xF9\xC0\xC8\xCC\xD2\xD9"},
    {kTilde, "anoANO", "\xE3\xF1\xF5\xC3\xD1\xD5"},
};

bool IsAccent(int32_t code) {
  return code == kDiaeresis || code == kCircumflex || code == kGrave || code == kTilde;
}

}  // namespace

int32_t CTextInputBox::GetPendingAccent() { return g_pendingAccent; }
void CTextInputBox::ClearPendingAccent() { g_pendingAccent = 0; }

CTextInputBox::~CTextInputBox() = default;

bool CTextInputBox::Create(const char* name, float x, float y, float width, float height, uint8_t font,
                           uint32_t focusedColour, uint32_t enabledColour, uint32_t disabledColour,
                           int32_t maxTextLength, bool flag) {
  if (!CKeyboardReceiverItem::Init(name, x, y, width, height)) return false;
  ComputeInner();
  m_font = font;
  m_focused = CColor32(focusedColour);
  m_enabledColour = CColor32(enabledColour);
  m_disabledColour = CColor32(disabledColour);
  // -1 asks for the whole capacity. Any other value outside [0, capacity] is logged and clamped.
  if (maxTextLength == -1) {
    m_limit = kCapacity;
  } else if (maxTextLength < 0 || maxTextLength > kCapacity) {
    LogMessage("CTextInputBox::Create : Valeur nMaxTextLength invalide");
    m_limit = std::clamp(maxTextLength, 0, kCapacity);
  } else {
    m_limit = maxTextLength;
  }
  m_flag = flag;
  return true;
}

void CTextInputBox::SetMaxLength(int32_t limit) { m_limit = std::clamp(limit, 0, kCapacity); }

void CTextInputBox::SetText(const char* text) {
  // Clear zeroes the whole buffer first, so the copy needs no terminator of its own. Text past the
  // capacity is dropped, and the caret goes to the end.
  Clear();
  if (!text) return;
  m_length = int32_t(std::min(std::strlen(text), size_t(kCapacity)));
  std::memcpy(m_text, text, size_t(m_length));
  m_caret = m_length;
}

void CTextInputBox::GetText(char* destination) const {
  if (destination) std::memcpy(destination, m_text, size_t(m_length) + 1);
}

void CTextInputBox::Clear() {
  std::memset(m_text, 0, sizeof m_text);
  m_length = 0;
  m_caret = 0;
}

void CTextInputBox::PutChar(char c) {
  // Insert mode moves the tail right and applies the length limit: "abc" with the caret at 1
  // becomes "axbc". Overwrite mode replaces the character at the caret, grows the length only at
  // the end, and bounds the caret's position by the limit.
  if (m_insert) {
    if (m_length >= m_limit) return;
    std::memmove(m_text + m_caret + 1, m_text + m_caret, size_t(m_length - m_caret));
    m_text[m_caret++] = c;
    ++m_length;
  } else {
    if (m_caret >= m_limit) return;
    if (m_caret == m_length) ++m_length;
    m_text[m_caret++] = c;
  }
}

void CTextInputBox::Compose(int32_t code) {
  if (g_pendingAccent != 0) {
    bool composed = false;
    for (const Composition& row : kCompositions) {
      if (row.accent != g_pendingAccent) continue;
      // code > 0 keeps negative codes and zero, which strchr would find as the terminator, out of
      // the lookup.
      if (const char* at = std::strchr(row.letters, code); at && code > 0) {
        // Goes through signed char so bytes above 0x7F come back negative, as the queue delivers
        // them.
        code = static_cast<signed char>(row.composed[at - row.letters]);
        composed = true;
      }
    }
    // With no composition, the accent is typed on its own before the key.
    if (!composed) PutChar(static_cast<char>(g_pendingAccent));
    g_pendingAccent = 0;
  }
  PutChar(static_cast<char>(code));
}

void CTextInputBox::HandleKeys(int32_t time) {
  CKeyboardQueue* queue = CKeyboardQueue::Instance();
  queue->Update(time);
  for (int32_t code = queue->Pop(); code != 0; code = queue->Pop()) {
    switch (code) {
      case UIKEY_BACKSPACE:
        if (m_caret > 0) {
          // The +1 carries the terminator down with the tail.
          std::memmove(m_text + m_caret - 1, m_text + m_caret, size_t(m_length - m_caret) + 1);
          --m_caret;
          --m_length;
        }
        break;
      case UIKEY_DELETE:
        if (m_caret < m_length) {
          std::memmove(m_text + m_caret, m_text + m_caret + 1, size_t(m_length - m_caret));
          --m_length;
        }
        break;
      case UIKEY_ENTER:
      case UIKEY_NUMPAD_ENTER:
        // Returns at once; codes still queued stay for the next focused Update.
        if (m_callback) m_callback(this, m_text);
        return;
      case UIKEY_HOME: m_caret = 0; break;
      case UIKEY_END: m_caret = m_length; break;
      case UIKEY_LEFT:
        if (m_caret > 0) --m_caret;
        break;
      case UIKEY_RIGHT:
        if (m_caret < m_length) ++m_caret;
        break;
      case UIKEY_INSERT: m_insert = !m_insert; break;
      default:
        // Other control codes are dropped.
        if (code >= 1 && code <= 31) break;
        if (IsAccent(code)) {
          g_pendingAccent = code;
          break;
        }
        Compose(code);
        break;
    }
  }
}

void CTextInputBox::HandleClick() {
  const CPointer p = CPointer::Read();
  if (!p.down || !CItem::IsInside(p.x, p.y)) return;
  if (!HasFocus()) {
    SetFocus(true);
    // Keys typed before the box had focus are thrown away.
    CKeyboardQueue::Instance()->Clear();
  }
  // A click left of the inner area puts the caret at the start; anywhere else puts it at the end.
  m_caret = p.x < m_innerLeft && m_length > 0 ? 0 : m_length;
}

int32_t CTextInputBox::Update(int32_t ms) {
  if (!m_enabled) return m_lastUpdate;
  const int32_t previous = CItem::Update(ms);
  if (m_sprite) m_sprite->Update(ms);
  HandleClick();
  if (HasFocus()) HandleKeys(ms);
  return previous;
}

void CTextInputBox::PaintString(const char* text, CColor32 colour) {
  CFontManager* fonts = GetUiHost()->GetFontManager();
  if (!fonts) return;
  CWorldHost* host = GetWorldHost();
  const float sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  // The font manager is shared, so its line and zone state is reset before each paint.
  fonts->firstLine = 0;
  fonts->zoneList = nullptr;
  fonts->PaintTextAt(host->GetScreenSurface(), text, m_font, &colour, int32_t(m_innerLeft * sw),
                     int32_t(m_innerTop * sh), int32_t((m_innerRight - m_innerLeft) * sw),
                     int32_t((m_innerBottom - m_innerTop) * sh), 4, 0, false);
}

void CTextInputBox::OnPaint() {
  if (!m_visible) return;
  if (m_sprite) m_sprite->OnPaint();
  const bool focused = HasFocus();
  const CColor32 colour = !m_enabled ? m_disabledColour : focused ? m_focused : m_enabledColour;
  if (m_enabled && focused) {
    // The text up to the caret and the caret's glyph after it.
    char caret[kCapacity + 2] = {};
    std::memcpy(caret, m_text, size_t(m_caret));
    caret[m_caret] = m_insert ? '|' : '_';
    PaintString(caret, colour);
  }
  // The full text is painted over the caret string from the same origin, so only the glyph shows
  // past the caret's characters: '|' in insert mode, '_' in overwrite mode.
  if (m_length > 0) PaintString(m_text, colour);
}

void CTextInputBox::Release() { ReleasePanel(); }
