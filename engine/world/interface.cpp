#include "engine/world/interface.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "engine/audio/sound_manager_ex.h"
#include "engine/base/log.h"
#include "engine/files/string_manager.h"
#include "engine/math3d/camera.h"
#include "engine/script/script_manager.h"
#include "engine/world/item.h"
#include "engine/world/widget.h"

namespace {

// The inventory walk of GetNextItemName, shared by every interface.
size_t g_nextItem = 0;

// The interface that shows the one message box.
CInterface* g_boxHolder = nullptr;

bool SameName(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

const char* NameOf(CItem* item) { return item ? item->GetName().c_str() : nullptr; }

}  // namespace

CInterface::CInterface(int32_t width, int32_t height) : m_spaceWidth(width), m_spaceHeight(height) {}

CInterface::~CInterface() { CInterface::Destroy(); }

bool CInterface::Create(const char* scriptFile) {
  if (!BuildSoundManager()) {
    LogMessage("Erreur ( CInterface \\ Create ) : Erreur allocation sound manager !\n");
    return false;
  }
  if (!BaseCreate("Interface", nullptr, 0.0f)) {
    LogMessage("Erreur ( CInterface \\ Create ) : Erreur appel fonction de base !\n");
    return false;
  }
  CWorldHost* host = GetWorldHost();
  delete m_root;
  m_root = host->CreateWidget("Root", 0.0f, 0.0f, 1.0f, 1.0f, true);
  DeleteHint();
  m_hint = host->CreateWidget("Hint", 0.0f, 0.0f, 0.0f, 0.0f, false);
  m_scriptManager = host->GetScriptManager();
  m_scriptHandle = -1;
  if (scriptFile && *scriptFile) {
    const int32_t handle = NewScriptHandle();
    m_interfaceScript = scriptFile;
    if (!m_scriptManager || !m_scriptManager->CreateScript(this, handle, scriptFile)) {
      LogMessage("Erreur ( CInterface \\ Create ) : Erreur creation script !\n");
      return false;
    }
    m_scriptHandle = handle;
  }
  m_soundManager->SetScript(m_scriptHandle);
  return true;
}

bool CInterface::PostCreate(const char* /*scriptFile*/) {
  if (m_scriptHandle != -1 && m_scriptManager) m_scriptManager->InitializeScript(m_scriptHandle);
  return true;
}

void CInterface::Destroy() {
  DestroyScript();
  ReleaseSoundManager();
  m_inventory.clear();
  // A box this interface shows is closed first: it leaves the tree, and the
  // panorama, the zones and the sprites take the mouse again.
  if (m_messageBoxShown) CloseMessageBox();
  delete m_root;
  m_root = nullptr;
  DeleteHint();
  m_hintDue = false;
  // The one box goes unless another interface shows it: never from under
  // another interface's tree.
  if (!g_boxHolder) GetWorldHost()->DeleteMessageBox();
  DropDragged();
  m_messageBox = nullptr;
  m_hovered = nullptr;
  // The pressed widgets and the drag source lived in the tree just deleted.
  m_leftPressed = nullptr;
  m_rightPressed = nullptr;
  m_dragSource = nullptr;
}

bool CInterface::Reload() {
  const std::string script = m_interfaceScript;
  Destroy();
  return Create(script.c_str());
}

void CInterface::DeleteHint() {
  if (m_hint) m_hint->SetItem(nullptr);
  delete m_hint;
  m_hint = nullptr;
  delete m_hintText;
  m_hintText = nullptr;
}

void CInterface::DropDragged() {
  if (!m_dragged) return;
  m_dragged->SetItem(nullptr);
  delete m_dragged;
  m_dragged = nullptr;
}

std::vector<CWatch<CItem>>& CInterface::Inventory() {
  std::erase_if(m_inventory, [](const CWatch<CItem>& entry) { return !entry; });
  return m_inventory;
}

CWidgetBase* CInterface::LiveDrag() {
  // A drag always carries an item: an empty one lost it.
  if (m_dragged && !m_dragged->GetItem()) DropDragged();
  return m_dragged;
}

void CInterface::SendEvent(const char* widget, const char* event, CItem* item, const char* text) {
  CWorldHost* host = GetWorldHost();
  CScriptManager* scripts = host->GetScriptManager();
  if (!scripts) return;
  // The first script may delete the widget, its item or this interface: the
  // second call uses copies only.
  const std::string widgetName = widget ? widget : "";
  const char* itemText = NameOf(item);
  const std::string itemName = itemText ? itemText : "";
  const std::string textCopy = text ? text : "";
  const int32_t own = m_scriptHandle;
  const int32_t scene = host->GetCurSceneScriptHandle();
  const int32_t handle = scene != -1 ? scene : own;
  const char* itemArg = itemText ? itemName.c_str() : nullptr;
  if (handle != -1) scripts->WidgetNotifyScript(handle, widgetName.c_str(), event, itemArg, textCopy.c_str());
  if (own != handle && own != -1)
    scripts->WidgetNotifyScript(own, widgetName.c_str(), event, itemArg, textCopy.c_str());
}

bool CInterface::Signal(CWidgetBase* widget, const char* event, CItem* item, const char* text, int32_t code,
                        intptr_t argument) {
  const CWatch<CScreen> self(this);
  const CWatch<CWidgetBase> sender(widget);
  SendEvent(widget->GetName(), event, item, text);
  if (!self || !sender) return false;
  OnWidgetEvent(widget, code, argument);
  return self && sender;
}

bool CInterface::Leave(CWidgetBase* widget) {
  m_hoverStart = 0;
  m_hintDue = false;
  return Signal(widget, "Leave", widget->GetItem(), "0", kWidgetLeave, 0);
}

void CInterface::Update(int32_t ms) {
  m_time = ms;
  CWorldHost* host = GetWorldHost();
  // A sound's script or a widget's may close the screen or reload this
  // interface: after each such call the update goes on only with what is
  // still there.
  const CWatch<CScreen> self(this);
  if (m_soundManager) m_soundManager->Update(static_cast<uint32_t>(ms));
  if (!self) return;
  if (!host->IsCursorShown()) {
    if (m_root) m_root->Update(ms);
    if (self && m_documentShown) UpdateBaseDoc(ms);
    return;
  }

  int32_t px = 0, py = 0;
  host->GetMousePosition(px, py);
  const float width = host->GetScreenWidth() ? host->GetScreenWidth() : 1;
  const float height = host->GetScreenHeight() ? host->GetScreenHeight() : 1;
  const float x = px / width, y = py / height;
  CWidgetBase* layer = m_messageBoxShown && m_messageBox ? m_messageBox : m_root;
  CWidgetBase* widget = layer ? layer->HitTest(x, y) : nullptr;

  if (widget != m_hovered) {
    const CWatch<CWidgetBase> entered(widget);
    if (m_hovered && !Leave(m_hovered) && !self) return;
    // The leave's script may have deleted the widget now under the mouse;
    // the next frame looks again.
    if (widget && !entered) return;
    if (widget) {
      m_hoverStart = 0;
      m_hintDue = false;
      if (!Signal(widget, "Enter", widget->GetItem(), "0", kWidgetEnter, 0)) return;
      host->SetCurCursor(8);
    }
    m_hovered = widget;
    m_leftPressed = nullptr;
    m_rightPressed = nullptr;
  }

  const bool left = host->IsButtonDown(0, false), leftBefore = host->IsButtonDown(0, true);
  if (left != leftBefore && widget) {
    if (left && LiveDrag()) {
      CItem* dropped = m_dragged->GetItem();
      CItem* target = widget->GetItem();
      const std::string targetName = target ? target->GetName() : "";
      if (!Signal(widget, "Drop", dropped, targetName.c_str(), kWidgetDrop, reinterpret_cast<intptr_t>(dropped)))
        return;
      m_leftPressed = widget;
    } else if (left) {
      if (!Signal(widget, "Clic", widget->GetItem(), "1", kWidgetClick, 1)) return;
      if (widget->IsDraggable() && widget->GetItem()) {
        Dragged(widget->GetItem());
        if (widget->GivesUpItemWhileDragged()) {
          m_dragSource = widget;
          widget->SetItem(nullptr);
          widget->ResetItemPlacement();
        }
      }
      m_leftPressed = widget;
    } else if (widget == m_leftPressed) {
      if (!Signal(widget, "Release", widget->GetItem(), "1", kWidgetRelease, 1)) return;
    }
  }

  const bool right = host->IsButtonDown(1, false), rightBefore = host->IsButtonDown(1, true);
  if (right != rightBefore && widget) {
    if (right) {
      if (!Signal(widget, "Clic", widget->GetItem(), "2", kWidgetClick, 2)) return;
      m_rightPressed = widget;
    } else if (widget == m_rightPressed) {
      if (!Signal(widget, "Release", widget->GetItem(), "2", kWidgetRelease, 2)) return;
    }
  }

  if (m_hoverStart != 0) {
    if (m_hovered && int64_t(ms) - m_hoverStart > m_hintDelay) m_hintDue = m_hovered->HasHint();
  } else {
    m_hoverStart = ms;
  }

  if (m_messageBoxShown && m_messageBox) {
    m_messageBox->Update(ms);
  } else if (m_root) {
    m_root->Update(ms);
  }
  // The widgets' items may have run scripts that ended this interface.
  if (self && m_documentShown) UpdateBaseDoc(ms);
}

void CInterface::Draw() {
  if (m_root) m_root->Draw();
  if (LiveDrag() && m_dragged->IsDrawn()) {
    CWorldHost* host = GetWorldHost();
    int32_t px = 0, py = 0;
    host->GetMousePosition(px, py);
    const float width = host->GetScreenWidth() ? host->GetScreenWidth() : 1;
    const float height = host->GetScreenHeight() ? host->GetScreenHeight() : 1;
    m_dragged->SetPosition(px / width, py / height);
    m_dragged->Draw();
  }
  if (m_documentShown) DrawBaseDoc();
  GetWorldHost()->DrawInterfaceCursor(this);
}

void CInterface::PreRefresh() {
  if (m_root) m_root->PreRefresh();
  for (CItem* item : Inventory()) item->PreRefresh();
}

void CInterface::Refresh() {
  if (m_root) m_root->Refresh();
  for (CItem* item : Inventory()) item->Refresh();
  if (m_documentShown) ShowBaseDoc(m_documentKind, m_documentId);
}

bool CInterface::PlayDialog(const char* /*name*/, int32_t /*value*/, int32_t line, const CColor32* /*colour*/,
                            CSoundManagerEx* sounds) {
  m_dialogPlaying = true;
  CWorldHost* host = GetWorldHost();
  // Hiding the cursor tells the hovered widget's script of the leave, which
  // may end this interface or the scene whose sounds were to play the line.
  const CWatch<CScreen> self(this);
  const CWatch<CSoundManagerEx> voice(sounds);
  host->ShowCursor(false);
  if (!self) return false;
  sounds = voice;
  CStringManager* strings = host->GetStringManager();
  if (!strings) {
    LogMessage("Error ( CInterface \\ PlayDialog ) : Invalide StringManager !");
    return false;
  }
  std::string text, file;
  if (!strings->GetStrings(static_cast<uint32_t>(line), text, file)) {
    LogMessage("Error ( CInterface \\ PlayDialog ) : Invalide handle (%d) !", line);
    return false;
  }
  if (!sounds) {
    LogMessage("Erreur ( CInterface \\ PlayDialog ) : Erreur soundmanager de %d invalide !", line);
    return false;
  }
  std::snprintf(m_dialogSound, sizeof m_dialogSound, "%d", line);
  if (file == "Fichtest") file = "wav\\Fichtest.wav";
  if (!sounds->CreateSound(m_dialogSound, file.c_str(), 1, true, false)) {
    LogMessage("Erreur ( CInterface \\ PlayDialog ) : Erreur création son %s pour réplique %d !", file.c_str(), line);
    return false;
  }
  if (!sounds->PlaySound(m_dialogSound, 1, false)) {
    // A voice that never started never ends to destroy itself: drop it, so
    // the line can be played again.
    sounds->DestroySound(m_dialogSound);
    LogMessage("Erreur ( CInterface \\ PlayDialog ) : Erreur lecture son %s pour réplique %d  !", file.c_str(), line);
    return false;
  }
  return true;
}

bool CInterface::PlayMultipleChoiceDialog(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, const CColor32*,
                                          const CColor32*) {
  CWorldHost* host = GetWorldHost();
  host->EnableZones(false);
  host->EnableSprites(false);
  host->ShowCursor(true);
  return true;
}

void CInterface::StopDialog() {
  m_dialogPlaying = false;
  CWorldHost* host = GetWorldHost();
  host->EnableZones(true);
  host->EnableSprites(true);
  host->ShowCursor(true);
}

bool CInterface::AddItemByName(const char* name) { return AddItem(GetWorldHost()->LookupItem(name)); }

bool CInterface::AddItem(CItem* item) {
  if (!item || FindItem(item->GetName().c_str())) return false;
  if (static_cast<int32_t>(Inventory().size()) >= m_inventoryLimit) return false;
  m_inventory.emplace_back(item);
  return true;
}

bool CInterface::RemoveItem(const char* name) {
  std::vector<CWatch<CItem>>& inventory = Inventory();
  for (auto it = inventory.begin(); it != inventory.end(); ++it) {
    if (SameName((*it)->GetName(), name)) {
      inventory.erase(it);
      return true;
    }
  }
  return false;
}

CItem* CInterface::FindItem(const char* name) {
  for (CItem* item : Inventory())
    if (SameName(item->GetName(), name)) return item;
  return nullptr;
}

const char* CInterface::GetNextItemName(bool restart) {
  if (restart) g_nextItem = 0;
  const std::vector<CWatch<CItem>>& inventory = Inventory();
  if (g_nextItem >= inventory.size()) return nullptr;
  return inventory[g_nextItem++]->GetName().c_str();
}

bool CInterface::HasItem(CItem* item) {
  for (CItem* held : Inventory())
    if (held == item) return true;
  return false;
}

void CInterface::ForgetItem(const CItem* item) {
  if (!item) return;
  std::erase_if(m_inventory, [item](const CWatch<CItem>& entry) { return entry == item; });
  // A drag that carried the item ends, as RemDraggedItem ends it: an empty
  // drag left behind would refuse the next one.
  if (m_dragged && m_dragged->GetItem() == item) DropDragged();
}

CWidgetBase* CInterface::Dragged(CItem* item) {
  if (LiveDrag()) {
    if (!item) DropDragged();
  } else if (item) {
    m_dragged = GetWorldHost()->CreateWidget("Dragged", 0.0f, 0.0f, 0.0f, 0.0f, false);
    if (m_dragged) m_dragged->SetItem(item);
  }
  m_dragSource = nullptr;
  return m_dragged;
}

CItem* CInterface::GetDraggedItem() { return LiveDrag() ? m_dragged->GetItem() : nullptr; }

void CInterface::UndoDrag() {
  if (!LiveDrag()) return;
  if (m_dragSource && m_dragSource->GivesUpItemWhileDragged()) {
    CWidgetBase* source = m_dragSource;
    source->SetItem(m_dragged->GetItem());
    source->ResetItemPlacement();
    source->RefreshLayout();
    Dragged(nullptr);
    return;
  }
  SendEvent("", "UndoDrag", m_dragged->GetItem(), "1");
}

bool CInterface::ShowBaseDoc(int32_t kind, int32_t id) {
  m_documentKind = kind;
  m_documentId = id;
  m_documentShown = true;
  return true;
}

bool CInterface::CloseBaseDoc() {
  m_documentShown = false;
  return true;
}

void CInterface::OnShowCursor(bool show) {
  if (LiveDrag()) m_dragged->SetDrawn(show);
  if (m_hovered) Leave(m_hovered);
}

void CInterface::DrawHint() {
  CWorldHost* host = GetWorldHost();
  if (!m_hintDue || !m_hovered || !m_hovered->HasHint() || !m_hovered->IsDrawn() || !host->IsCursorShown()) return;
  CItem* attached = m_hovered->GetItem();
  if (!(attached && attached->IsVisible()) && !m_hintWithoutItem) return;

  DeleteHint();
  m_hintText = host->CreateHintText(m_hovered->GetText(), 0, m_hintTextColour, m_hintBackground);
  if (!m_hintText) return;
  const float textW = m_hintText->GetW(), textH = m_hintText->GetH();

  int32_t px = 0, py = 0;
  host->GetMousePosition(px, py);
  const float mx = px / float(host->GetScreenWidth() ? host->GetScreenWidth() : 1);
  const float my = py / float(host->GetScreenHeight() ? host->GetScreenHeight() : 1);
  CItem* cursor = host->GetCursorItem();
  const float cursorW = cursor ? cursor->GetMaxW() : 0.0f;
  const float cursorH = cursor ? cursor->GetMaxH() : 0.0f;
  float x = mx + cursorW * 0.5f, y = my + cursorH;
  if (m_hintAboveCursor) {
    x = mx - cursorW * 0.5f;
    y = my - 3.0f * textH;
  }

  m_hint = host->CreateWidget("Hint", 0.0f, 0.0f, textW, textH, false);
  if (!m_hint) return;
  m_hint->SetItem(m_hintText);
  if (y > 1.0f) y = 1.0f;
  if (x + textW > 1.0f) x = 1.0f - textW;
  if (x < 0.0f) x = 0.0f;
  if (y + textH > 1.0f) y -= textH + cursorH;
  if (y < 0.0f) y = cursorH;
  m_hint->SetPosition(x, y);
  m_hint->Draw();
}

void CInterface::OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) {
  // The message box's answer may close the box with the widget in it.
  const CWatch<CWidgetBase> sender(widget);
  if (m_messageBoxShown) GetWorldHost()->MessageBoxEvent(widget, code, argument);
  if (sender) sender->OnEvent(code, argument);
}

void CInterface::SetRootEnabled(bool enabled) {
  if (enabled == m_rootEnabled) return;
  if (m_root) {
    m_root->SetEnabled(enabled);
    if (CItem* item = m_root->GetItem(); item && item->IsEnabled() != enabled) item->SetEnabled(enabled);
  }
  m_rootEnabled = enabled;
}

void CInterface::SetScreenSize(int32_t width, int32_t height) {
  m_spaceWidth = width;
  m_spaceHeight = height;
  if (CCamera* camera = GetWorldHost()->GetInterfaceCamera()) {
    camera->SetCenter(width * 0.5f, height * 0.5f);
    camera->SetViewport(0, 0, width - 1, height - 1);
    camera->SetFieldOfView(3.1415927f * 0.42222222f, width, height, width, height);
  }
}

CInterface* CInterface::GetMessageBoxHolder() { return g_boxHolder; }

// The box is modal: while it shows, the scene's zones and sprites take
// neither the pointer nor clicks, so a click beside the box cannot lead
// elsewhere and leave the question unanswered on screen. Closed, it gives
// them back as it found them: a dialogue or a script may have switched
// them off.
void CInterface::SetMessageBoxShown(bool shown) {
  if (shown == m_messageBoxShown) return;
  m_messageBoxShown = shown;
  CWorldHost* host = GetWorldHost();
  if (shown) {
    m_zonesBeforeBox = host->AreZonesEnabled();
    m_spritesBeforeBox = host->AreSpritesEnabled();
    host->EnableZones(false);
    host->EnableSprites(false);
    g_boxHolder = this;
  } else {
    host->EnableZones(m_zonesBeforeBox);
    host->EnableSprites(m_spritesBeforeBox);
    if (g_boxHolder == this) g_boxHolder = nullptr;
  }
}

void CInterface::EnableSceneInput() {
  if (g_boxHolder) {
    g_boxHolder->m_zonesBeforeBox = true;
    g_boxHolder->m_spritesBeforeBox = true;
    return;
  }
  CWorldHost* host = GetWorldHost();
  host->EnableZones(true);
  host->EnableSprites(true);
}

void CInterface::ShowMessageBox(const CMessageBoxRequest& request) {
  CWorldHost* host = GetWorldHost();
  // There is one box: opening it rebuilds it, so another interface that
  // shows it takes it out of its tree first.
  if (g_boxHolder && g_boxHolder != this) g_boxHolder->CloseMessageBox();
  // Opening destroys the previous box: it leaves the tree first. A request
  // that opens nothing hands the previous box back, and it returns.
  // The hovered and pressed widgets may lie in that box.
  if (m_messageBox && m_root) m_root->RemoveChild(m_messageBox);
  m_messageBox = nullptr;
  m_hovered = nullptr;
  m_leftPressed = nullptr;
  m_rightPressed = nullptr;
  CWidgetBase* box = host->OpenMessageBox(request);
  if (!box) {
    SetMessageBoxShown(false);
    return;
  }
  if (m_root) m_root->AddChild(box);
  SetMessageBoxShown(true);
  m_messageBox = box;
  box->SetDrawn(true);
  box->SetEnabled(true);
  host->SetCameraScreen(0.0f, 0.0f, 0.0f, 0.0f);
}

void CInterface::ShowMessageBoxText(const CMessageBoxRequest& request, const char* text) {
  CMessageBoxRequest withText = request;
  withText.hasText = true;
  withText.text = text ? text : "";
  ShowMessageBox(withText);
}

void CInterface::CloseMessageBox() {
  SetMessageBoxShown(false);
  if (m_messageBox) {
    m_messageBox->SetDrawn(false);
    m_messageBox->SetEnabled(false);
    if (m_root) m_root->RemoveChild(m_messageBox);
  }
  m_messageBox = nullptr;
  GetWorldHost()->SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f);
}
