/*
 * Builds the message box screen: the module's Load creates the interface, which reads the text ids
 * stored by Configure through the module and places its widgets from the pixel sizes of sprite
 * pictures. Text ids set after Load do not change the widgets already built. A button click plays
 * a sound, and a button release sends the button's widget name with the event "Clic" to the script
 * of the interface that was active below the box. Destroy lets that sound finish, removes the
 * sounds, drops pending keystrokes and ends the temporary cursor.
 */
#include "game/screens/msgbox_screen.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/audio/sound_manager_ex.h"
#include "engine/core/core.h"
#include "engine/files/string_manager.h"
#include "engine/script/script_manager.h"
#include "engine/ui/button_item.h"
#include "engine/ui/key_focus.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "platform/win32/win32.h"

namespace {

constexpr uint8_t kFont = 9;
constexpr const char* kBackgroundFile = "Spr\\I_fond_popup.SPR";

struct ButtonSpec {
  const char* file;
  const char* widget;
  const char* item;
};
// Slot k shows the text of button k+1; a slot whose text id is -1 gets no widget and stays null.
constexpr ButtonSpec kButtons[3] = {{"Spr\\I_popup_non.SPR", "MsgBox_Button1", "Button1"},
                                    {"Spr\\I_popup_close.SPR", "MsgBox_Button2", "Button2"},
                                    {"Spr\\I_popup_oui.SPR", "MsgBox_Button3", "Button3"}};

// The screen rectangle in pixels {x, y, width, height} of a sprite file's
// first frame, through a sprite item that takes the picture's rectangle;
// the item is kept in `keep` when asked, deleted otherwise. A picture that
// cannot be loaded gives an empty rectangle.
void PictureZone(const char* name, const char* file, int32_t zone[4], CSprItem** keep) {
  zone[0] = zone[1] = zone[2] = zone[3] = 0;
  auto* sprite = new (std::nothrow) CSprItem();
  if (sprite && sprite->Create(name, file, -1, 0.0f, 0.0f, ScreenWidth(), ScreenHeight(), true, true)) {
    sprite->GetZone(zone);
    // Only a successful Create with keep hands the sprite to the caller; every other case deletes
    // it, including a failed allocation, where the delete is of null.
    if (keep) {
      *keep = sprite;
      return;
    }
  }
  delete sprite;
}

const char* TextOf(int32_t id) {
  CCore* core = GetCoreInstance();
  const char* text = core ? core->GetStringManager().GetString(id) : nullptr;
  // An unknown id or a missing core gives an empty string, so text items always receive a valid
  // pointer.
  return text ? text : "";
}

}  // namespace

// ---- Module -------------------------------------------------------------------

bool CMsgBoxModule::Load() {
  if (!BeginLoad("MsgBox", kModuleScript)) return false;
  auto* interface = new (std::nothrow) CMsgBoxInterface(ScreenWidth(), ScreenHeight());
  if (interface) {
    // SetModule comes before Create, which reads the texts through m_module and fails without it.
    interface->SetModule(this, m_previous);
    m_interface = interface;
    interface->Create(kInterfaceScript);
    Activate(interface);
  }
  // The result depends only on the module script's initialisation; the interface's Create result
  // is not checked.
  return m_scriptManager && m_scriptManager->InitializeScript(m_scriptHandle);
}

bool CMsgBoxModule::Configure(const char* command, const char* argument) {
  if (strcasecmp(command, "MsgBox") != 0) return false;
  // Numbers the argument lacks count as -1: no message, no such button.
  int message = -1, b1 = -1, b2 = -1, b3 = -1;
  // For example "12 3" gives message 12 and button 1 with text 3, leaving buttons 2 and 3 at -1,
  // so only the first button appears; a null argument leaves all four at -1.
  std::sscanf(argument ? argument : "", "%d %d %d %d", &message, &b1, &b2, &b3);
  SetTexts(message, b1, b2, b3);
  return true;
}

void CMsgBoxModule::SetTexts(int32_t message, int32_t button1, int32_t button2, int32_t button3) {
  m_messageText = message;
  m_buttonTexts[0] = button1;
  m_buttonTexts[1] = button2;
  m_buttonTexts[2] = button3;
}

// ---- Interface ------------------------------------------------------------------

CMsgBoxInterface::~CMsgBoxInterface() { CMsgBoxInterface::Destroy(); }

bool CMsgBoxInterface::Create(const char* scriptFile) {
  // Set before the base Create, so Destroy's sound, keyboard and cursor steps also run after a
  // Create that failed partway.
  m_created = true;
  if (!CInterface::Create(scriptFile)) return false;
  CCore* core = GetCoreInstance();
  auto* root = dynamic_cast<CWidgetContainer*>(m_root);
  if (!core || !root || !m_module) return false;
  // Widget positions and sizes are fractions of the screen; for example a background zone at x =
  // 200 on an 800-pixel screen gives (200 + 10) / 800 = 0.2625.
  const float W = float(ScreenWidth()), H = float(ScreenHeight());

  int32_t zone[4];
  CSprItem* background = nullptr;
  PictureZone("SPR_MsgBox", kBackgroundFile, zone, &background);
  // The box is inset 10 pixels on each side, so a 400 x 200 picture gives a 380 x 180 box; the
  // clamp keeps an empty zone at size 0 instead of -20.
  m_background = new CWidget("MessageBox", float(zone[0] + 10) / W, float(zone[1] + 10) / H,
                             float(std::max(zone[2] - 20, 0)) / W, float(std::max(zone[3] - 20, 0)) / H,
                             kAnchorPosition, -1, false, false);
  if (background) m_background->SetItem(background, kPlacementOffset, false);
  m_background->Enable(false);
  root->AddChild(m_background, false);

  for (int32_t k = 0; k < 3; ++k) {
    const int32_t textId = m_module->GetButtonText(k + 1);
    if (textId == -1) continue;
    const ButtonSpec& spec = kButtons[k];
    // The temporary sprite is used only for its rectangle, so each button widget takes its
    // picture's size and position.
    PictureZone("tmp", spec.file, zone, nullptr);
    auto* widget = new CWidget(spec.widget, float(zone[0]) / W, float(zone[1]) / H, float(zone[2]) / W,
                               float(zone[3]) / H, kAnchorPosition, -1, true, false);
    auto* button = new (std::nothrow) CButtonItem2();
    if (button && button->Create(spec.item, 0.0f, 0.0f, spec.file, TextOf(textId), kFont, -1.0f, 4, 0, 0.0f, false,
                                 false, false)) {
      widget->SetItem(button, kPlacementDefault, true);
      button->SetColors(CColor32(0xFF0A0A0Au), CColor32(0xFF5A0A0Au), CColor32(0xFF808080u));
      // Moves the caption 2 pixels left and 1 pixel up, converted to screen fractions.
      if (CItem* caption = button->GetText()) caption->SetPosition(caption->GetX() - 2.0f / W, caption->GetY() - 1.0f / H);
    } else {
      delete button;
    }
    // A widget whose button item failed is still added and kept in m_buttons, so its events still
    // reach OnWidgetEvent.
    widget->Enable(true);
    root->AddChild(widget, false);
    m_buttons[k] = widget;
  }

  if (m_module->GetMessageText() != -1) {
    // The message is placed at 300, 300 pixels, and its text item is laid out in a 425 x 150 pixel
    // area.
    m_text = new CWidget("MsgBox_Txt", 300.0f / W, 300.0f / H, -1.0f, -1.0f, kAnchorPosition, -1, true, false);
    auto* text = new (std::nothrow) CTxtItem();
    const CColor32 white(0xFFFFFFFFu);
    if (text && text->Create("TXT_MsgBox", TextOf(m_module->GetMessageText()), kFont, &white, 0.0f, 0.0f, 2, 2,
                             425.0f / W, 150.0f / H)) {
      m_text->SetItem(text, kPlacementDefault, true);
    } else {
      delete text;
    }
    m_text->Enable(false);
    root->AddChild(m_text, false);
  }
  // Set only once every widget exists; OnWidgetEvent ignores events until then and again after
  // Destroy.
  m_open = true;

  core->SetTempCursor(true);
  core->ShowCursor(true);
  if (m_soundManager) {
    m_soundManager->CreateSound("Ouverture", "WAV\\ouverturemenu.wav", 0, false, true);
    m_soundManager->CreateSound("Choix", "WAV\\choixmenu.wav", 0, false, true);
  }
  // False without a script, though the widgets stay built and the cursor stays shown.
  return m_scriptManager && m_scriptHandle != -1 && m_scriptManager->InitializeScript(m_scriptHandle);
}

void CMsgBoxInterface::Destroy() {
  // Cleared first, so a second Destroy (the destructor after an explicit Destroy) skips the sleep,
  // sounds, keyboard and cursor steps.
  const bool created = m_created;
  m_created = false;
  if (created) {
    // The choice's sound is heard to its end.
    Sleep(100);
    if (m_soundManager) {
      m_soundManager->DestroySound("Ouverture");
      m_soundManager->DestroySound("Choix");
    }
  }
  // The widgets belong to the root container, which the base deletes.
  m_background = m_text = nullptr;
  m_buttons[0] = m_buttons[1] = m_buttons[2] = nullptr;
  m_open = false;
  CInterface::Destroy();
  if (!created) return;
  // Pending keystrokes are dropped once the box is gone.
  if (CKeyboardQueue* queue = CKeyboardQueue::Peek()) queue->Clear();
  if (CCore* core = GetCoreInstance()) core->SetTempCursor(false);
}

void CMsgBoxInterface::Update(int32_t ms) {
  // Its scripts may close this screen: nothing more when they did.
  const CWatch<CScreen> self(this);
  CInterface::Update(ms);
  if (!self) return;
  if (m_scriptManager && m_scriptHandle != -1) m_scriptManager->ScriptUpdate(m_scriptHandle, uint32_t(ms));
  UpdateCurrentAmbiances();
}

void CMsgBoxInterface::Draw() {
  const int32_t W = ScreenWidth(), H = ScreenHeight();
  // The whole screen is filled with kShade first, and the widgets are then drawn over it.
  DrawFilledRect(nullptr, CRectangle::FromLTRB(0, 0, W, H), kShade);
  CInterface::Draw();
}

bool CMsgBoxInterface::IsButton(CWidgetBase* widget) const {
  return widget && (widget == m_buttons[0] || widget == m_buttons[1] || widget == m_buttons[2]);
}

void CMsgBoxInterface::OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t /*argument*/) {
  // Events from the background and message widgets are ignored.
  if (!m_open || !IsButton(widget)) return;
  if (code == kWidgetClick) {
    if (m_soundManager) m_soundManager->PlaySound("Choix", 1, false);
  } else if (code == kWidgetRelease && m_previous && m_scriptManager) {
    // The button's widget name (for example "MsgBox_Button3") tells the script which choice was
    // made.
    m_scriptManager->PostActionNotify(m_previous->GetScriptHandle(), widget->GetName(), "Clic", nullptr, 0);
  }
}
