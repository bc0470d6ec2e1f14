/*
 * Exercises CInterface: creation in three steps with its script and sound manager, mouse frames
 * turned into widget events, dragging and dropping items, the eight-item inventory, hint timing
 * and placement, the message box, dialogue lines taken from string tables, refresh, screen space
 * and the decor sound manager. The fixture creates a 1024 by 768 interface from Interface.scp and
 * adds TestWidgets under its root; each Frame sets the host's mouse and buttons and then calls
 * Update. Both scripts append "who:widget:event:item:text" to INTERFACE.Log, so one string shows
 * the order in which scene and interface saw each event, and Events reads and empties it.
 */
#include "engine/world/interface.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/sound_manager_ex.h"
#include "engine/files/string_manager.h"
#include "tests/engine/world/world_test_util.h"
#include "tools/files/strtable_writer.h"

using namespace world_test;

namespace {

// Every widget event a script sees, as "who:widget:event:item:text".
const char* const kInterfaceScript =
    "INTERFACE = { Log = '' }\n"
    "function INTERFACE.Initialize() INTERFACE.Started = (INTERFACE.Started or 0) + 1 end\n"
    "function INTERFACE.WidgetNotify(w, e, i, t)\n"
    "  INTERFACE.Log = INTERFACE.Log .. 'I:' .. w .. ':' .. e .. ':' .. i .. ':' .. t .. ' '\n"
    "end\n";
// The scene script writes into INTERFACE.Log with an "S:" prefix; it needs the interface script
// loaded in the same Lua state.
const char* const kSceneScript =
    "SCENE = {}\n"
    "function SCENE.WidgetNotify(w, e, i, t)\n"
    "  INTERFACE.Log = INTERFACE.Log .. 'S:' .. w .. ':' .. e .. ':' .. i .. ':' .. t .. ' '\n"
    "end\n";

class WorldInterfaceTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Open();
    PutScript("Scp\\Interface.scp", kInterfaceScript);
    ui_ = std::make_unique<CInterface>(1024, 768);
    // PreCreate, Create and PostCreate are called in this order; PostCreate is the step that runs
    // the script's Initialize.
    ASSERT_TRUE(ui_->PreCreate("Scp\\Interface.scp"));
    ASSERT_TRUE(ui_->Create("Scp\\Interface.scp")) << Log();
    ASSERT_TRUE(ui_->PostCreate("Scp\\Interface.scp"));
    // The cast relies on the host's widget factory making TestWidgets.
    root_ = static_cast<TestWidget*>(ui_->GetRoot());
    ASSERT_NE(root_, nullptr);
  }
  void TearDown() override {
    // The interface goes first, while the script manager and host it uses still exist.
    ui_.reset();
    WorldFixture::TearDown();
  }

  TestWidget* AddWidget(const std::string& name, float x, float y, CItem* item = nullptr) {
    // A 0.2 by 0.2 widget allocated with new and handed to the root; the test keeps the raw
    // pointer to inspect it.
    auto* w = new TestWidget(name, x, y, 0.2f, 0.2f, false);
    w->item_ = item;
    root_->AddChild(w);
    return w;
  }
  // One frame with the mouse at (x, y) and the buttons of the mask.
  void Frame(float x, float y, int32_t buttons, int32_t ms = 100) {
    // Position and buttons are set on the host before Update reads them; the tests use mask 1 for
    // the left button and 2 for the right.
    host_.MoveTo(x, y);
    host_.Press(buttons);
    ui_->Update(ms);
  }
  std::string Events() {
    // Reads and empties the shared log in one chunk.
    Run("r = INTERFACE.Log  INTERFACE.Log = ''");
    return Text("r");
  }

  std::unique_ptr<CInterface> ui_;
  TestWidget* root_ = nullptr;
};

// The root spans the whole width (1.0), and the one sound manager made for the interface is tied
// to the interface's script handle.
TEST_F(WorldInterfaceTest, CreationBuildsRootScriptAndSoundManager) {
  EXPECT_STREQ(root_->GetName(), "Root");
  EXPECT_FLOAT_EQ(root_->GetW(), 1.0f);
  EXPECT_EQ(ui_->GetName(), "Interface");
  EXPECT_FLOAT_EQ(ui_->GetVolume(), 0.0f);
  EXPECT_EQ(ui_->GetScreenSpaceWidth(), 1024);
  const int32_t handle = ui_->GetScriptHandle();
  ASSERT_NE(handle, -1);
  Run("r = INTERFACE.Started");
  EXPECT_EQ(Number("r"), 1);  // PostCreate ran Initialize
  ASSERT_EQ(host_.soundManagers.size(), 1u);
  EXPECT_EQ(host_.soundManagers[0]->GetScript(), handle);

  // Destroy frees the root, the script and the sound manager, and deletes the message box once.
  ui_->Destroy();
  EXPECT_EQ(ui_->GetRoot(), nullptr);
  EXPECT_EQ(manager_->GetScript(handle), nullptr);
  EXPECT_TRUE(host_.soundManagers.empty());
  EXPECT_EQ(host_.boxDeletes, 1);
  ui_->Destroy();  // a second Destroy finds nothing to free
}

// Reload makes a new script from the same file and frees the old one; the root and the single
// sound manager remain.
TEST_F(WorldInterfaceTest, ReloadKeepsTheScriptFileWithANewHandle) {
  const int32_t before = ui_->GetScriptHandle();
  ui_->Reload();
  EXPECT_NE(ui_->GetScriptHandle(), before);
  EXPECT_NE(manager_->GetScript(ui_->GetScriptHandle()), nullptr);
  EXPECT_EQ(manager_->GetScript(before), nullptr);
  EXPECT_NE(ui_->GetRoot(), nullptr);
  EXPECT_EQ(host_.soundManagers.size(), 1u);
}

// A missing script fails and logs its line; an empty name makes an interface without a script
// (handle -1) whose PostCreate still succeeds.
TEST_F(WorldInterfaceTest, FailedCreationsLogTheirLine) {
  CInterface lost(640, 480);
  EXPECT_FALSE(lost.Create("Scp\\Missing.scp"));
  EXPECT_TRUE(Logged("Erreur ( CInterface \\ Create ) : Erreur creation script !\n")) << Log();
  CInterface bare(640, 480);
  EXPECT_TRUE(bare.Create(""));
  EXPECT_EQ(bare.GetScriptHandle(), -1);
  EXPECT_TRUE(bare.PostCreate(""));
}

// The press over A belongs to A, so moving to B and releasing there sends no Release; A's events
// are (1,0) enter, (3,1) click with button 1 and (2,0) leave, matching the log.
TEST_F(WorldInterfaceTest, MovingBetweenWidgetsLeavesBeforeEnteringAndForgetsPresses) {
  TestItem key;
  key.Init("Key", 0, 0, 0.1f, 0.1f);
  TestWidget* a = AddWidget("WA", 0.0f, 0.0f, &key);
  TestWidget* b = AddWidget("WB", 0.5f, 0.5f);
  Frame(0.1f, 0.1f, 0);
  Frame(0.1f, 0.1f, 1);  // press over A
  Frame(0.6f, 0.6f, 1);  // move to B holding the button
  Frame(0.6f, 0.6f, 0);  // release over B: no Release
  EXPECT_EQ(Events(), "I:WA:Enter:Key:0 I:WA:Clic:Key:1 I:WA:Leave:Key:0 I:WB:Enter::0 ");
  EXPECT_EQ(a->events, (std::vector<std::pair<int32_t, intptr_t>>{{1, 0}, {3, 1}, {2, 0}}));
  EXPECT_EQ(b->events, (std::vector<std::pair<int32_t, intptr_t>>{{1, 0}}));
  EXPECT_EQ(host_.cursors, (std::vector<int32_t>{8, 8}));
  EXPECT_EQ(ui_->GetHoveredWidget(), b);
  // At (0.9, 0.05) no widget is hit, so B only receives Leave and nothing is hovered.
  Frame(0.9f, 0.05f, 0);  // over nothing: Leave only
  EXPECT_EQ(Events(), "I:WB:Leave::0 ");
  EXPECT_EQ(ui_->GetHoveredWidget(), nullptr);
}

TEST_F(WorldInterfaceTest, ClicksReachTheSceneScriptThenTheInterfaceScript) {
  PutScript("Scp\\Scene.scp", kSceneScript);
  // A separate script handle set as the host's scene script receives each event before the
  // interface script.
  const int32_t scene = NewScriptHandle();
  ASSERT_TRUE(manager_->CreateScript(nullptr, scene, "Scp\\Scene.scp")) << Log();
  host_.sceneScript = scene;
  AddWidget("WBtn", 0.4f, 0.4f);
  Frame(0.5f, 0.5f, 0);
  // Discards the Enter from the first frame.
  Events();
  Frame(0.5f, 0.5f, 2);  // right press
  Frame(0.5f, 0.5f, 0);  // right release
  EXPECT_EQ(Events(), "S:WBtn:Clic::2 I:WBtn:Clic::2 S:WBtn:Release::2 I:WBtn:Release::2 ");
  Frame(0.5f, 0.5f, 1);
  // A button still held from the last frame sends nothing new; only a change of the mask does.
  Frame(0.5f, 0.5f, 1);  // held: no new event
  Frame(0.5f, 0.5f, 0);
  EXPECT_EQ(Events(), "S:WBtn:Clic::1 I:WBtn:Clic::1 S:WBtn:Release::1 I:WBtn:Release::1 ");
}

TEST_F(WorldInterfaceTest, DraggingAnItemDropsItOnAnotherWidget) {
  TestItem key, lock;
  key.Init("Key", 0, 0, 0.1f, 0.1f);
  lock.Init("Lock", 0, 0, 0.1f, 0.1f);
  TestWidget* slot = AddWidget("WSlot", 0.0f, 0.0f, &key);
  // Only a draggable widget gives its item up to a drag when pressed.
  slot->draggable_ = true;
  TestWidget* door = AddWidget("WDoor", 0.5f, 0.5f, &lock);
  Frame(0.1f, 0.1f, 0);
  Frame(0.1f, 0.1f, 1);  // take the key
  ASSERT_NE(ui_->GetDraggedWidget(), nullptr);
  EXPECT_STREQ(ui_->GetDraggedWidget()->GetName(), "Dragged");
  EXPECT_EQ(ui_->GetDraggedItem(), &key);
  EXPECT_EQ(ui_->GetDragSource(), slot);
  EXPECT_EQ(slot->item_, nullptr);  // the slot gave its item up
  EXPECT_EQ(slot->placementResets, 1);
  Frame(0.1f, 0.1f, 0);
  // The release frame produces no event worth checking, so the log is emptied.
  Events();
  Frame(0.6f, 0.6f, 0);
  // While an item is dragged, a press over a widget is a drop: the event carries the dragged
  // item's name and the target's item text, and the door gets code 0 with the key's address.
  Frame(0.6f, 0.6f, 1);  // press over the door: a drop, no click
  EXPECT_EQ(Events(), "I:WSlot:Leave::0 I:WDoor:Enter:Lock:0 I:WDoor:Drop:Key:Lock ");
  ASSERT_FALSE(door->events.empty());
  EXPECT_EQ(door->events.back(), (std::pair<int32_t, intptr_t>{0, reinterpret_cast<intptr_t>(&key)}));

  // Drawing moves the dragged widget to the mouse.
  ui_->Draw();
  EXPECT_FLOAT_EQ(ui_->GetDraggedWidget()->GetX(), 0.6f);
  EXPECT_EQ(root_->draws, 1);

  // Undoing gives the item back to the slot and ends the drag.
  ui_->UndoDrag();
  EXPECT_EQ(slot->item_, &key);
  EXPECT_EQ(slot->layoutRefreshes, 1);
  EXPECT_EQ(ui_->GetDraggedWidget(), nullptr);
  EXPECT_EQ(ui_->GetDraggedItem(), nullptr);
}

TEST_F(WorldInterfaceTest, UndoWithoutASourceAsksTheScripts) {
  TestItem key;
  key.Init("Key", 0, 0, 0.1f, 0.1f);
  // With nothing dragged, UndoDrag sends no event.
  ui_->UndoDrag();  // nothing dragged: nothing sent
  EXPECT_EQ(Events(), "");
  CWidgetBase* dragged = ui_->Dragged(&key);
  ASSERT_NE(dragged, nullptr);
  TestItem other;
  // A second Dragged call while a drag is running returns the same widget and keeps the first
  // item.
  EXPECT_EQ(ui_->Dragged(&other), dragged);  // a drag going on stays
  EXPECT_EQ(ui_->GetDraggedItem(), &key);
  // With no source widget, undoing only sends UndoDrag to the scripts, with an empty widget name,
  // and the drag stays until Dragged(nullptr) ends it.
  ui_->UndoDrag();
  EXPECT_EQ(Events(), "I::UndoDrag:Key:1 ");
  EXPECT_EQ(ui_->GetDraggedItem(), &key);  // the scripts end it
  EXPECT_EQ(ui_->Dragged(nullptr), nullptr);
}

TEST_F(WorldInterfaceTest, InventoryHoldsEightDistinctItems) {
  std::vector<std::unique_ptr<TestItem>> items;
  for (int i = 0; i < 9; ++i) {
    items.push_back(std::make_unique<TestItem>());
    items.back()->Init(("Obj" + std::to_string(i)).c_str(), 0, 0, 0, 0);
  }
  // An empty inventory has no first name, so iteration ends at once.
  EXPECT_EQ(ui_->GetNextItemName(true), nullptr);  // empty inventory
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(ui_->AddItem(items[i].get())) << i;
  // The ninth item and a null item are both refused.
  EXPECT_FALSE(ui_->AddItem(items[8].get()));  // the ninth
  EXPECT_FALSE(ui_->AddItem(nullptr));
  // Names are compared without regard to case: "OBJ7" removes Obj7, and "obj0" is refused as a
  // twin of Obj0.
  ASSERT_TRUE(ui_->RemoveItem("OBJ7"));
  TestItem twin;
  twin.Init("obj0", 0, 0, 0, 0);
  EXPECT_FALSE(ui_->AddItem(&twin));  // same name in another case
  EXPECT_EQ(ui_->FindItem("OBJ3"), items[3].get());
  EXPECT_EQ(ui_->FindItem("Nothing"), nullptr);
  EXPECT_TRUE(ui_->HasItem(items[0].get()));
  // HasItem compares pointers, so a twin with a matching name is not held.
  EXPECT_FALSE(ui_->HasItem(&twin));
  EXPECT_FALSE(ui_->RemoveItem("Obj7"));

  host_.items["Lamp"] = items[8].get();
  // AddItemByName looks the name up through the host; the item found keeps its own name, Obj8.
  EXPECT_TRUE(ui_->AddItemByName("Lamp"));
  EXPECT_FALSE(ui_->AddItemByName("Unknown"));

  std::vector<std::string> names;
  // GetNextItemName(true) restarts the walk and false continues it; the list comes back in the
  // order added, with Obj7 gone.
  for (const char* n = ui_->GetNextItemName(true); n; n = ui_->GetNextItemName(false)) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"Obj0", "Obj1", "Obj2", "Obj3", "Obj4", "Obj5", "Obj6", "Obj8"}));
  ui_->ClearItems();
  EXPECT_TRUE(ui_->GetInventory().empty());
}

// The times passed to Update decide when the hint is due: not at 1500, but at 2001, after the
// widget was entered at 1000.
TEST_F(WorldInterfaceTest, HintComesAfterTheDelayAndStaysOnScreen) {
  TestItem lamp, cursor;
  lamp.Init("Lamp", 0, 0, 0.1f, 0.1f);
  cursor.Init("Cursor", 0, 0, 0.04f, 0.06f);
  host_.cursorItem = &cursor;
  host_.hintH = 0.1f;
  TestWidget* w = AddWidget("WLamp", 0.75f, 0.2f, &lamp);
  w->w_ = 0.25f;
  w->hint_ = true;
  w->text_ = "A lamp";
  Frame(0.99f, 0.3f, 0, 1000);  // enters; the hover starts
  Frame(0.99f, 0.3f, 0, 1500);
  EXPECT_FALSE(ui_->IsHintDue());
  Frame(0.99f, 0.3f, 0, 2001);
  ASSERT_TRUE(ui_->IsHintDue());
  ui_->DrawHint();
  ASSERT_EQ(host_.hintTexts, (std::vector<std::string>{"A lamp"}));
  EXPECT_EQ(host_.hintColours, (std::pair<uint32_t, uint32_t>{0xFFFFFFFF, 0x80000000}));
  EXPECT_EQ(host_.hintFont, 0);
  auto* hint = static_cast<TestWidget*>(ui_->GetHintWidget());
  ASSERT_NE(hint, nullptr);
  EXPECT_STREQ(hint->GetName(), "Hint");
  // The hint would cross the right edge, so it is moved left until it ends at 1.0; its y is the
  // mouse y plus the 0.06 cursor height.
  EXPECT_FLOAT_EQ(hint->GetX() + hint->GetW(), 1.0f);  // moved left to end at the edge
  EXPECT_NEAR(hint->GetY(), 0.3f + 0.06f, 1e-5);        // below the cursor
  EXPECT_FLOAT_EQ(hint->GetH(), 0.1f);
  EXPECT_EQ(hint->draws, 1);

  // Above the cursor near the top: a negative y becomes the cursor height.
  ui_->SetHintAboveCursor(true);
  Frame(0.8f, 0.21f, 0, 2100);
  ui_->DrawHint();
  hint = static_cast<TestWidget*>(ui_->GetHintWidget());
  EXPECT_NEAR(hint->GetX(), 0.8f - 0.02f, 1e-5);
  EXPECT_NEAR(hint->GetY(), 0.06f, 1e-5);

  // A hidden item shows no hint unless asked.
  lamp.SetVisible(false);
  host_.hintTexts.clear();
  ui_->DrawHint();
  EXPECT_TRUE(host_.hintTexts.empty());
  ui_->SetHintWithoutItem(true);
  ui_->DrawHint();
  EXPECT_EQ(host_.hintTexts.size(), 1u);
}

TEST_F(WorldInterfaceTest, HiddenCursorIgnoresTheMouse) {
  TestItem key;
  TestWidget* w = AddWidget("WA", 0.0f, 0.0f);
  Frame(0.1f, 0.1f, 0);
  ui_->Dragged(&key);
  Events();
  // Hiding the cursor hides the dragged widget, and clearing the hovered widget sends its Leave.
  ui_->OnShowCursor(false);  // as the core does when it hides the cursor
  host_.cursorShown = false;
  ui_->ClearHoveredWidget();
  EXPECT_EQ(Events(), "I:WA:Leave::0 ");
  EXPECT_FALSE(ui_->GetDraggedWidget()->IsDrawn());
  // While the cursor is hidden, presses send no events, but the root is still updated with the
  // time passed.
  Frame(0.1f, 0.1f, 1, 300);
  EXPECT_EQ(Events(), "");
  EXPECT_EQ(root_->lastUpdate, 300);  // the root still runs
  host_.cursorShown = true;
  // Showing the cursor shows the dragged widget again; the next frame enters A afresh, giving A
  // three events: enter, leave, enter.
  ui_->OnShowCursor(true);
  EXPECT_TRUE(ui_->GetDraggedWidget()->IsDrawn());
  Frame(0.1f, 0.1f, 0, 400);
  EXPECT_EQ(Events(), "I:WA:Enter::0 ");
  EXPECT_EQ(w->events.size(), 3u);
}

TEST_F(WorldInterfaceTest, MessageBoxTakesTheMouseAndItsEvents) {
  AddWidget("WUnder", 0.3f, 0.3f);
  CMessageBoxRequest request;
  request.kind = 1;
  request.textId = 12;
  // Showing the box adds the host's WMsgBox widget under the root and sets the camera's screen
  // values to all zeros.
  ui_->ShowMessageBox(request);
  ASSERT_TRUE(ui_->IsMessageBoxShown());
  ASSERT_EQ(host_.boxRequests.size(), 1u);
  EXPECT_EQ(host_.boxRequests[0].textId, 12);
  EXPECT_EQ(root_->FindChild("WMsgBox"), host_.box.get());
  EXPECT_EQ(host_.cameraScreens.back(), (std::vector<float>{0, 0, 0, 0}));
  auto* ok = new TestWidget("WOk", 0.4f, 0.4f, 0.1f, 0.1f, false);
  host_.box->AddChild(ok);
  Frame(0.45f, 0.45f, 0);
  // While the box shows, it answers the hit test, so its own child is hovered and the box receives
  // the Enter.
  EXPECT_EQ(ui_->GetHoveredWidget(), ok);  // the box answers the hit test
  EXPECT_EQ(host_.boxEvents, (std::vector<std::pair<std::string, int32_t>>{{"WOk", kWidgetEnter}}));
  ui_->CloseMessageBox();
  EXPECT_FALSE(ui_->IsMessageBoxShown());
  // The text variant sends the same request with hasText set and the text given.
  ui_->ShowMessageBoxText(request, "Sure?");
  ASSERT_EQ(host_.boxRequests.size(), 2u);
  EXPECT_TRUE(host_.boxRequests[1].hasText);
  EXPECT_EQ(host_.boxRequests[1].text, "Sure?");
  // Closing takes the box out of the root, stops drawing it and sets the camera values back to 0,
  // 1, 0, 1.
  ui_->CloseMessageBox();
  EXPECT_EQ(root_->FindChild("WMsgBox"), nullptr);
  EXPECT_FALSE(host_.box->IsDrawn());
  EXPECT_EQ(host_.cameraScreens.back(), (std::vector<float>{0, 1, 0, 1}));

  // An interface that ends while its box shows gives the panorama, the
  // zones and the sprites the mouse back.
  ui_->ShowMessageBox(request);
  EXPECT_EQ(CInterface::GetMessageBoxHolder(), ui_.get());
  EXPECT_EQ(host_.zones.back(), false);
  // Destroying the interface while its box shows clears the holder, deletes the box and turns
  // zones and sprites back on.
  ui_->Destroy();
  EXPECT_EQ(CInterface::GetMessageBoxHolder(), nullptr);
  EXPECT_EQ(host_.box, nullptr);
  EXPECT_EQ(host_.cameraScreens.back(), (std::vector<float>{0, 1, 0, 1}));
  EXPECT_EQ(host_.zones.back(), true);
  EXPECT_EQ(host_.sprites.back(), true);
}

TEST_F(WorldInterfaceTest, DialogueLinesPlayThroughTheStringTables) {
  CSoundManagerEx sounds;
  // Without a string manager the line fails and logs, yet the dialogue counts as playing and the
  // cursor has been hidden.
  EXPECT_FALSE(ui_->PlayDialog("Bob", 0, 5, nullptr, &sounds));
  EXPECT_TRUE(Logged("Error ( CInterface \\ PlayDialog ) : Invalide StringManager !")) << Log();
  EXPECT_TRUE(ui_->IsDialogPlaying());
  EXPECT_EQ(host_.cursorCalls.back(), false);

  PutData("Txt\\Game.bin", tools::BuildStringTable({{5, "Hello", "Fichtest"}, {6, "Bye", "wav\\Bye.wav"}}));
  CStringManager strings(files_.get());
  ASSERT_TRUE(strings.AddTable({"Txt\\Game.bin", 0, 100}));
  host_.strings = &strings;
  EXPECT_FALSE(ui_->PlayDialog("Bob", 0, 500, nullptr, &sounds));
  EXPECT_TRUE(Logged("Error ( CInterface \\ PlayDialog ) : Invalide handle (500) !")) << Log();
  EXPECT_FALSE(ui_->PlayDialog("Bob", 0, 5, nullptr, nullptr));
  EXPECT_TRUE(Logged("Erreur ( CInterface \\ PlayDialog ) : Erreur soundmanager de 5 invalide !")) << Log();
  // The voice is made under the line's number; without a sound device it
  // cannot play. The test file's name is replaced by its full name.
  EXPECT_FALSE(ui_->PlayDialog("Bob", 0, 5, nullptr, &sounds));
  EXPECT_TRUE(Logged("Erreur ( CInterface \\ PlayDialog ) : Erreur lecture son wav\\Fichtest.wav pour réplique 5  !"))
      << Log();
  EXPECT_STREQ(ui_->GetDialogSoundName(), "5");
  EXPECT_FALSE(sounds.HasSound("5"));  // a voice that could not start is not left behind
  // A sound of that name already in the manager: the line's cannot be made.
  ASSERT_TRUE(sounds.CreateSound("6", "wav\\Other.wav", 1, true, false));
  EXPECT_FALSE(ui_->PlayDialog("Bob", 0, 6, nullptr, &sounds));
  EXPECT_TRUE(Logged("Erreur ( CInterface \\ PlayDialog ) : Erreur création son wav\\Bye.wav pour réplique 6 !"))
      << Log();

  // StopDialog turns zones, sprites and the cursor back on; a multiple-choice dialogue turns zones
  // and sprites off.
  ui_->StopDialog();
  EXPECT_FALSE(ui_->IsDialogPlaying());
  EXPECT_EQ(host_.zones.back(), true);
  EXPECT_EQ(host_.sprites.back(), true);
  EXPECT_EQ(host_.cursorCalls.back(), true);
  EXPECT_TRUE(ui_->PlayMultipleChoiceDialog("Bob", 0, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(host_.zones.back(), false);
  EXPECT_EQ(host_.sprites.back(), false);
}

TEST_F(WorldInterfaceTest, RefreshReachesTreeInventoryAndDocument) {
  TestItem held;
  held.Init("Held", 0, 0, 0, 0);
  ui_->AddItem(&held);
  EXPECT_TRUE(ui_->ShowBaseDoc(2, 40));
  EXPECT_TRUE(ui_->IsDocumentShown());
  // Both calls reach the widget tree and the inventory's items, and leave the shown document open.
  ui_->PreRefresh();
  ui_->Refresh();
  EXPECT_EQ(root_->preRefreshes, 1);
  EXPECT_EQ(root_->refreshes, 1);
  EXPECT_EQ(held.refreshes, 1);
  EXPECT_TRUE(ui_->IsDocumentShown());
  EXPECT_TRUE(ui_->CloseBaseDoc());
  EXPECT_FALSE(ui_->IsDocumentShown());
  // An unknown command has no answer.
  EXPECT_EQ(ui_->Command("Anything", "x"), nullptr);
}

TEST_F(WorldInterfaceTest, RootEnablingAndScreenSpace) {
  TestItem backdrop;
  root_->item_ = &backdrop;
  // Enabling the root also enables the root's item.
  ui_->SetRootEnabled(false);
  EXPECT_FALSE(root_->IsEnabled());
  EXPECT_FALSE(backdrop.IsEnabled());
  ui_->SetRootEnabled(true);
  EXPECT_TRUE(backdrop.IsEnabled());
  root_->item_ = nullptr;

  ui_->SetScreenSize(1024, 768);
  EXPECT_EQ(ui_->GetScreenSpaceWidth(), 1024);
  EXPECT_EQ(ui_->GetScreenSpaceHeight(), 768);
  EXPECT_NEAR(host_.camera.m_fieldOfView, 3.1415927f * 0.42222222f, 1e-6);
  // The camera centre is half the screen size: 1024 / 2 = 512 and 768 / 2 = 384.
  EXPECT_FLOAT_EQ(host_.camera.m_centerX, 512.0f);
  EXPECT_FLOAT_EQ(host_.camera.m_centerY, 384.0f);
  EXPECT_EQ(host_.camera.m_width, 1024);

  CSoundManagerEx* decor = nullptr;
  CSoundManagerEx* other = nullptr;
  ui_->SetDecorSoundManager(&decor);
  // Clearing with a different link keeps the held one; only the link that was set clears it.
  ui_->ClearDecorSoundManager(&other);  // not the held link: kept
  EXPECT_EQ(ui_->GetDecorSoundManager(), &decor);
  ui_->ClearDecorSoundManager(&decor);
  EXPECT_EQ(ui_->GetDecorSoundManager(), nullptr);
}

// Without a widget system (the host's factory answers null) the interface
// still runs: no tree, no drag, no hint, no message box, and no crash.
using WorldBareInterfaceTest = WorldFixture;
// With no world host set, Create("") succeeds without a root, and each call after it only has to
// return.
TEST_F(WorldBareInterfaceTest, InterfaceWithoutWidgetsRunsEmpty) {
  Open();
  SetWorldHost(nullptr);
  CInterface bare(640, 480);
  ASSERT_TRUE(bare.Create(""));
  EXPECT_EQ(bare.GetRoot(), nullptr);
  TestItem key;
  EXPECT_EQ(bare.Dragged(&key), nullptr);
  bare.UndoDrag();
  bare.Update(10);
  bare.Update(2000);
  bare.Draw();
  bare.DrawHint();
  bare.ShowMessageBox(CMessageBoxRequest{});
  EXPECT_FALSE(bare.IsMessageBoxShown());
  bare.CloseMessageBox();
  bare.SetRootEnabled(false);
  bare.PreRefresh();
  bare.Refresh();
  bare.OnShowCursor(false);
  bare.Reload();
  bare.Destroy();
}

}  // namespace
