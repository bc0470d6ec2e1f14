/*
 * Runs the single on-screen message box: a centred picture with a message and up to three buttons
 * whose results go back through a callback. SetSlot and SetButtonColours prepare the four button
 * slots beforehand. Open and OpenText pick slots by kind, and Init rebuilds the whole box from a
 * background sprite, one text widget and the buttons with their captions. Update, Draw and the
 * refresh calls only forward to the container while a box exists, and OnSignal turns a release on
 * one of the buttons into its 1-based position.
 */
#include "engine/ui/message_box.h"

#include "engine/base/log.h"
#include "engine/files/string_manager.h"
#include "engine/ui/button_item.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/world/interface.h"
#include "engine/world/world_host.h"

namespace {

constexpr int32_t kAnchorBottomLeft = 12;
constexpr int32_t kAnchorBottomRight = 13;
constexpr int32_t kAnchorBottomCentre = 3;
constexpr int32_t kCentred = 2;
constexpr uint32_t kShadowGrey = 0xFF808080;

// The string tables' text of the id; false, with the box's log line, when
// they hold none.
bool LookUp(int32_t id, std::string& text) {
  CStringManager* strings = GetWorldHost()->GetStringManager();
  std::string second;
  // Only the first of the two strings the tables return is used.
  if (strings && id >= 0 && strings->GetStrings(uint32_t(id), text, second)) return true;
  LogMessage("Erreur ( CMsgBox \\ Init ) : Creation TxtItem (handle : %d) impossible.\n", id);
  return false;
}

}  // namespace

CMsgBox& CMsgBox::Instance() {
  static CMsgBox box;
  return box;
}

CMsgBox::~CMsgBox() { Destroy(); }

void CMsgBox::SetSlot(int32_t slot, int32_t labelId, const char* buttonFile) {
  // Indices outside kSlotW..kSlotZ are ignored.
  if (slot < kSlotW || slot > kSlotZ) return;
  m_slots[slot].labelId = labelId;
  m_slots[slot].file = buttonFile ? buttonFile : "";
}

void CMsgBox::SetButtonColours(CColor32 normal, CColor32 hover, CColor32 disabled) {
  m_buttonColours[0] = normal;
  m_buttonColours[1] = hover;
  m_buttonColours[2] = disabled;
}

void CMsgBox::Open(int32_t owner, int32_t kind, int32_t textId, ResultFunction result, int32_t value, int32_t script) {
  OpenKind(owner, kind, std::move(result), value, script, nullptr, textId, true);
}

void CMsgBox::OpenText(int32_t owner, int32_t kind, const char* text, ResultFunction result, int32_t value,
                       int32_t script) {
  OpenKind(owner, kind, std::move(result), value, script, text, 0, false);
}

void CMsgBox::OpenKind(int32_t owner, int32_t kind, ResultFunction result, int32_t value, int32_t script,
                       const char* text, int32_t textId, bool byId) {
  // The owner, script, callback and value are stored even when the kind turns out invalid below,
  // and the previous box then stays on screen.
  m_owner = owner;
  m_script = script;
  m_result = std::move(result);
  m_value = value;
  // Each row lists the slots for the three button positions by kind: kind 0 has slot W only, kind
  // 1 has W and X, kind 2 has Y and Z, and kind 3 has Y, Z and X; -1 marks an unused position.
  static const int32_t kKinds[4][3] = {
      {kSlotW, -1, -1}, {kSlotW, kSlotX, -1}, {kSlotY, kSlotZ, -1}, {kSlotY, kSlotZ, kSlotX}};
  if (kind < 0 || kind > 3) return;
  int32_t labels[3] = {-1, -1, -1};
  const char* files[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    const int32_t slot = kKinds[kind][i];
    if (slot < 0) continue;
    labels[i] = m_slots[slot].labelId;
    files[i] = m_slots[slot].file.c_str();
  }
  const std::string background = m_background;
  if (byId)
    InitById(textId, background.c_str(), labels[0], files[0], labels[1], files[1], labels[2], files[2]);
  else
    Init(text, background.c_str(), labels[0], files[0], labels[1], files[1], labels[2], files[2]);
}

void CMsgBox::InitById(int32_t textId, const char* background, int32_t label1, const char* file1, int32_t label2,
                       const char* file2, int32_t label3, const char* file3) {
  std::string text;
  // An unknown id opens nothing and leaves any previous box in place.
  if (!LookUp(textId, text)) return;
  Init(text.c_str(), background, label1, file1, label2, file2, label3, file3);
}

CWidget* CMsgBox::NewTextWidget(const char* name, const char* text, float x, float y, float w, float h, int32_t anchor,
                                bool sizable, float itemW, float itemH) {
  auto* item = new CTxtItem();
  if (!item->Create(name, text, 0, &m_textColour, 0.0f, 0.0f, kCentred, kCentred, itemW, itemH)) {
    delete item;
    return nullptr;
  }
  item->shadow = true;
  item->shadowColour = CColor32(kShadowGrey);
  auto* widget = new CWidget(name, x, y, w, h, anchor, -1, sizable, false);
  // Ownership of the item passes to the widget here.
  widget->SetItem(item, kPlacementDefault, true);
  // Texts never take the mouse.
  widget->Enable(false);
  return widget;
}

void CMsgBox::Init(const char* text, const char* background, int32_t label1, const char* file1, int32_t label2,
                   const char* file2, int32_t label3, const char* file3) {
  CWorldHost* host = GetWorldHost();
  // A script of 0 means the active interface's script, or -1 when no interface is active.
  if (m_script == 0) {
    CInterface* active = host->GetActiveInterface();
    m_script = active ? active->GetScriptHandle() : -1;
  }
  Destroy();

  // The picture and the buttons are drawn at their own pixels: their sizes
  // are fractions of the screen they are drawn on, so that the buttons sit
  // on the picture's corners and the text stays within it.
  const int32_t screenW = host->GetScreenWidth(), screenH = host->GetScreenHeight();
  auto* picture = new CSprItem();
  // If the background cannot be loaded, no box is shown, and the old one is already destroyed at
  // this point.
  if (!picture->Create("MsgBox_Bg", background ? background : "", -1, 0.0f, 0.0f, screenW, screenH, true, false)) {
    delete picture;
    return;
  }
  const float width = picture->GetW(), height = picture->GetH();
  m_box = new CWidgetContainer("MessageBox", 0.0f, 0.0f, width, height, kAnchorCentre, -1, true, false);
  // Centres the box, for example a picture 0.5 wide gets its left edge at 0.25.
  m_box->SetPosition((1.0f - width) * 0.5f, (1.0f - height) * 0.5f);
  m_box->SetItem(picture, kPlacementDefault, true);

  // The message over the upper part of the picture. The widget is not
  // sizable: the box does not scale it, so its size is in screen fractions
  // like the text item's.
  if (CWidget* message = NewTextWidget("MsgBox_Txt", text, 0.05f, 0.0f, width * 0.9f, height * 0.7f, kAnchorPosition,
                                       false, width * 0.9f, height * 0.7f))
    m_box->AddChild(message, false);

  const int32_t labels[3] = {label1, label2, label3};
  const char* files[3] = {file1, file2, file3};
  static const char* const kNames[3] = {"MsgBox_Button1", "MsgBox_Button2", "MsgBox_Button3"};
  for (int n = 0; n < 3; ++n) {
    if (labels[n] == -1) continue;
    // The first button sits bottom left and the others bottom right, except that a second button
    // is centred when a third exists.
    int32_t anchor = kAnchorBottomRight;
    if (n == 0) anchor = kAnchorBottomLeft;
    if (n == 1 && labels[2] != -1) anchor = kAnchorBottomCentre;
    auto* widget = new CWidget(kNames[n], 0.0f, 0.0f, -1.0f, -1.0f, anchor, -1, true, false);
    std::string label;
    // A missing label stops the build, leaving the box open with only the buttons made so far.
    if (!LookUp(labels[n], label)) {
      delete widget;
      return;
    }
    auto* button = new CButtonItem();
    if (!button->Create(kNames[n], files[n] ? files[n] : "", nullptr, 1, 0.0f, 0.0f, 0.0f, screenW, screenH, 0.0f, 4)) {
      delete button;
      delete widget;
      return;
    }
    button->SetColors(m_buttonColours[0], m_buttonColours[1], m_buttonColours[2]);
    button->SetScriptHandle(m_script);
    button->SetNotify(true, nullptr);
    widget->SetItem(button, kPlacementDefault, true);
    m_box->AddChild(widget, false);
    // OnSignal identifies buttons by these pointers.
    m_buttons[n] = button;
    // The caption is laid over its button with the same size and anchor.
    if (CWidget* caption = NewTextWidget("MsgBox_Txt1", label.c_str(), 0.0f, 0.0f, widget->GetW(), widget->GetH(),
                                         anchor, true, -1.0f, -1.0f))
      m_box->AddChild(caption, false);
  }
}

void CMsgBox::Destroy() {
  delete m_box;
  m_box = nullptr;
  // Clearing the pointers keeps OnSignal from matching buttons of a box that is gone.
  for (CItem*& button : m_buttons) button = nullptr;
}

void CMsgBox::Update(int32_t ms) {
  if (m_box) m_box->Update(ms);
}

void CMsgBox::Draw() {
  if (m_box) m_box->Draw();
}

void CMsgBox::PreRefresh() {
  if (m_box) m_box->PreRefresh();
}

void CMsgBox::Refresh() {
  if (m_box) m_box->Refresh();
}

void CMsgBox::OnSignal(CWidgetBase* widget, int32_t event, intptr_t button) {
  // Only a release of mouse button 1 reports, and only when a callback is set.
  if (!m_result || event != kWidgetRelease || button != 1 || !widget) return;
  CItem* item = widget->GetItem();
  for (int n = 0; n < 3; ++n)
    if (item && item == m_buttons[n]) {
      // Reports 1, 2 or 3 by the button's position, not by its slot.
      m_result(m_owner, n + 1, m_value);
      return;
    }
}
