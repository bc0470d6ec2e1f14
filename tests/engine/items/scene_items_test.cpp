// Zones, view items and fixed views: records read from scene-file bytes,
// the 2D and 3D hit tests at the quadrilateral's edges, the hover and click
// roads through a real script, and the fixed view's drawing on the device.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/items/fixed_view_item.h"
#include "engine/items/view_item.h"
#include "engine/items/zone_item.h"
#include "tests/engine/items/items_host_fixture.h"

namespace itemstest {
namespace {

// Little-endian scene-record bytes.
struct Bytes {
  std::string data;
  Bytes& Str(const std::string& s) {
    Int(int32_t(s.size()));
    data += s;
    return *this;
  }
  Bytes& Int(int32_t v) {
    for (int i = 0; i < 4; ++i) data += char(uint32_t(v) >> (8 * i));
    return *this;
  }
  Bytes& Float(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return Int(v);
  }
  Bytes& Byte(uint8_t b) {
    data += char(b);
    return *this;
  }
};

// Screen points and whether the zone takes them.
struct HitPoint {
  int32_t x, y;
  bool hit;
};
void ExpectHits(CZoneItem& zone, std::initializer_list<HitPoint> points) {
  for (const HitPoint& p : points) EXPECT_EQ(zone.HitTest(p.x, p.y), p.hit) << p.x << "," << p.y;
}

class SceneItems : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    CZoneItem::EnableZones(true);
    CZoneItem::SetTargetCursorMode(0);
  }
  // Reads a record through a type's loader from bytes written as a file.
  template <class T>
  typename T::Record* Read(const std::string& bytes) {
    PutFile("Rec.bin", bytes);
    int32_t handle = 0;
    EXPECT_TRUE(files_->Open(&handle, "Rec.bin", "rb"));
    void* data = nullptr;
    EXPECT_TRUE(T::Loader(handle, &data));
    files_->Close(handle);
    return static_cast<typename T::Record*>(data);
  }
  static std::string ZoneBytes(const std::string& name, const float (&c)[4][3], const std::string& decor,
                               uint8_t extra = 0) {
    Bytes b;
    b.Str(name);
    for (const auto& p : c) b.Float(p[0]).Float(p[1]).Float(p[2]);
    b.Str("Level1").Str(decor).Str("Hall").Byte(extra);
    if (extra) b.Str("intro.hnm").Str("Walk");
    return b.data;
  }
  // A frame in which the core chose no cursor and nobody took the mouse;
  // after the items, the scene keeps the claimed name as the hover name.
  void Frame(CItem& item, int32_t x, int32_t y, int32_t t) {
    host_.mouseX = x, host_.mouseY = y;
    host_.claimed.clear();
    host_.claimedCursor = false;
    item.Update(t);
    host_.hover = host_.claimed;
  }

  // A zone read from its record bytes and created in the scene; the record
  // lives as long as the zone.
  struct Zone {
    std::unique_ptr<CZoneItem::Record> record;
    std::unique_ptr<CItem> item;
    CZoneItem* get() const { return static_cast<CZoneItem*>(item.get()); }
    CZoneItem& operator*() const { return *get(); }
    CZoneItem* operator->() const { return get(); }
  };
  Zone MakeZone(TestScene& scene, const std::string& bytes) {
    Zone zone;
    zone.record.reset(Read<CZoneItem>(bytes));
    zone.item.reset(CZoneItem::Creater(zone.record.get(), TestSceneHost::Handle(scene)));
    return zone;
  }

  CFixedViewItem fixedView_;
};

TEST_F(SceneItems, FlatZoneTakesItsLeftAndTopEdgesOnly) {
  TestScene scene;
  scene.type = 2;
  scene.panorama = &fixedView_;
  const float square[4][3] = {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}};
  Zone item = MakeZone(scene, ZoneBytes("Door", square, "Hall"));
  CZoneItem* zone = item.get();
  ExpectHits(*zone, {{10, 15, true}, {20, 15, false}, {15, 10, true}, {15, 20, false}, {19, 19, true},
                     {9, 15, false}, {15, 9, false}});
  zone->SetEnabled(false);
  EXPECT_FALSE(zone->HitTest(15, 15));
  // The rectangle test of an item holds only for its own point.
  EXPECT_FALSE(zone->IsInside(0.5f, 0.5f));
}

TEST_F(SceneItems, BadQuadrilateralsNeverHitAndAreLoggedOnce) {
  TestScene scene;
  scene.panorama = &fixedView_;
  const float flat[4][3] = {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {40, 10, 0}};
  const float huge[4][3] = {{-3e38f, -3e38f, 0}, {3e38f, -3e38f, 0}, {3e38f, 3e38f, 0}, {-3e38f, 3e38f, 0}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float broken[4][3] = {{nan, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  struct Case {
    const char* name;
    const float (*corners)[3];
    bool logged;
  } cases[] = {{"Line", flat, true}, {"Huge", huge, false}, {"Broken", broken, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogLines().clear();
    float corners[4][3];
    std::memcpy(corners, c.corners, sizeof(corners));
    Zone item = MakeZone(scene, ZoneBytes(c.name, corners, "Hall"));
    ASSERT_NE(item.get(), nullptr);
    EXPECT_EQ(CountLogged("degeneree"), c.logged ? 1u : 0u);
    CZoneItem* zone = item.get();
    if (c.logged) {
      for (int32_t y : {0, 5, 10, 15})
        for (int32_t x : {0, 5, 10, 15, 25}) EXPECT_FALSE(zone->HitTest(x, y));
    } else {
      EXPECT_TRUE(zone->HitTest(0, 0));  // clamped, not overflowed
    }
  }
}

TEST_F(SceneItems, PanoramaZoneIsHitThroughTheLineOfSight) {
  host_.hardware = false;
  PutTgaCube("Warp\\Room", 16);
  CWarpItem pano;
  ASSERT_TRUE(pano.Create("Pano", "Warp\\Roomft_000.tga", 0, 0, 320, 240));
  TestScene scene;
  scene.panorama = &pano;
  // Corners put under known pixels at a depth of 100, the camera turned.
  CCameraRecord view;
  view.rotation = CQuaternion(C3DVector(0, 1, 0), 0.6f);
  view.fieldOfView = 1.3264503f;
  pano.CenterCameraOn(view, false);
  CCamera& camera = CWarpItem::GetCamera();
  const int32_t px[4][2] = {{100, 80}, {220, 80}, {220, 160}, {100, 160}};
  float corners[4][3];
  CQuaternion q;
  camera.m_frame.GetRotation(q, CFrame::s_pRootFrame);
  for (int i = 0; i < 4; ++i) {
    const C3DVector p = RotateVector(q, camera.Unproject(float(px[i][0]), float(px[i][1]), 0.01f));
    corners[i][0] = p.x, corners[i][1] = p.y, corners[i][2] = p.z;
  }
  Zone item = MakeZone(scene, ZoneBytes("Arch", corners, "Hall"));
  CZoneItem* zone = item.get();
  ExpectHits(*zone, {{101, 120, true}, {99, 120, false}, {219, 120, true}, {221, 120, false}, {160, 81, true},
                     {160, 79, false}, {160, 159, true}, {160, 161, false}});
  // Turned away, the zone is behind the eye and not hit.
  view.rotation = CQuaternion(C3DVector(0, 1, 0), 0.6f + 3.14159f);
  pano.CenterCameraOn(view, false);
  EXPECT_FALSE(zone->HitTest(160, 120));
  // Without a scene item a zone is never hit.
  CZoneItem bare;
  EXPECT_FALSE(bare.SetSceneItem(static_cast<CSceneItem*>(nullptr)));
  EXPECT_FALSE(bare.HitTestExact(160, 120));
}

TEST_F(SceneItems, ClickGoesToTheScriptThenJumps) {
  const int32_t handle = StartScripts(
      "ROOM = {}\n"
      "function ROOM.ZoneClicNotify(n, a, b) Got = (Got or '') .. n .. a .. b .. ';' return Answer end\n");
  const float square[4][3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
  struct Case {
    const char* what;
    int32_t type;
    const char* answer;
    uint8_t extra;
    const char* jump;
    const char* fallback;
  } cases[] = {
      {"answered, panorama scene", 0, "1", 0, "Level1/Hall/Hall", "<nil>"},
      {"answered, with a movie", 0, "1", 1, "Level1/Hall/Hall/intro.hnm/Walk", "<nil>"},
      {"refused, panorama scene", 0, "nil", 0, "", "<nil>"},
      {"refused, fixed view", 2, "nil", 0, "", "Door|Level1|Hall|Hall"},
      {"answered, other scene", 1, "1", 0, "", "<nil>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripts_->DoString((std::string("Answer = ") + c.answer + " Got = nil Default = nil").c_str());
    host_.jumps.clear();
    TestScene scene;
    scene.type = c.type;
    scene.script = handle;
    scene.panorama = &fixedView_;
    Zone item = MakeZone(scene, ZoneBytes("Door", square, "Hall", c.extra));
    host_.hover = host_.claimed = "";
    host_.leftClick = true;
    Frame(*item, 50, 50, 10);
    EXPECT_FALSE(host_.leftClick);  // the click was used
    EXPECT_EQ(Global("Got"), "Door11;");
    EXPECT_EQ(host_.jumps.empty() ? "" : host_.jumps.front(), std::string(c.jump));
    EXPECT_EQ(Global("Default"), c.fallback);
  }
  // A scene script that does not answer (no ZoneClicNotify): the jump is made.
  const int32_t silent = NewScriptHandle();
  PutScript("Scp\\Quiet.scp", "QUIET = {}\n");
  ASSERT_TRUE(scripts_->CreateScript(nullptr, silent, "Scp\\Quiet.scp"));
  {
    TestScene scene;
    scene.script = silent;
    scene.panorama = &fixedView_;
    host_.jumps.clear();
    Zone item = MakeZone(scene, ZoneBytes("Door", square, "Hall"));
    host_.leftClick = true;
    Frame(*item, 50, 50, 10);
    ASSERT_EQ(host_.jumps.size(), 1u);
    EXPECT_EQ(host_.jumps[0], "Level1/Hall/Hall");
  }
  // Without a script, a fixed-view scene runs the three-target default.
  TestScene scene;
  scene.type = 2;
  scene.panorama = &fixedView_;
  Zone item = MakeZone(scene, ZoneBytes("Door", square, "Hall"));
  host_.leftClick = true;
  Frame(*item, 50, 50, 10);
  EXPECT_EQ(Global("Default"), "Level1|Hall|Hall|-");
}

TEST_F(SceneItems, HoverIsAnnouncedOnceAndItsLeaveFollows) {
  const int32_t handle = StartScripts(
      "ROOM = {}\n"
      "function ROOM.ZoneClicNotify(n, a, b) Got = (Got or '') .. n .. a .. b .. ';' return 1 end\n"
      "function ROOM.SpriteNotify(n, a, b) Got = (Got or '') .. 'spw ' .. n .. a .. b .. ';' end\n");
  TestScene scene;
  scene.type = 2;
  scene.script = handle;
  scene.panorama = &fixedView_;
  const float left[4][3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
  const float right[4][3] = {{100, 0, 0}, {200, 0, 0}, {200, 100, 0}, {100, 100, 0}};
  Zone a = MakeZone(scene, ZoneBytes("A", left, "Hall"));
  Zone b = MakeZone(scene, ZoneBytes("B", right, "unknow"));
  host_.hover = "SPWBird";  // a sprite had the mouse
  for (int32_t t = 0; t < 3; ++t) Frame(*a, 50, 50, t * 10);
  EXPECT_EQ(Global("Got"), "spw Bird00;A10;");
  EXPECT_EQ(host_.hover, "ZCNA");
  // Onto B, in one frame that updates A then B: A's leave, then B's hover.
  scripts_->DoString("Got = nil");
  host_.mouseX = 150;
  host_.claimed.clear();
  a->Update(40);
  b->Update(40);
  host_.hover = host_.claimed;
  EXPECT_EQ(Global("Got"), "A00;B10;");
  // B's update may run first: it then announces A's leave itself.
  scripts_->DoString("Got = nil");
  host_.hover = "ZCNA";
  host_.claimed.clear();
  b->Update(45);
  a->Update(45);
  EXPECT_EQ(Global("Got"), "A00;B10;");
  // Zones switched off: the hovered one hears its leave at its next update.
  host_.hover = "ZCNB";
  scripts_->DoString("Got = nil");
  CZoneItem::EnableZones(false);
  b->Update(50);
  EXPECT_EQ(Global("Got"), "B00;");
  EXPECT_EQ(host_.hover, "");
  CZoneItem::EnableZones(true);
}

TEST_F(SceneItems, FirstZoneUnderTheMouseTakesItAndTheCursor) {
  TestScene scene;
  scene.type = 2;
  scene.panorama = &fixedView_;
  const float square[4][3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
  Zone a = MakeZone(scene, ZoneBytes("A", square, "UNKNOW"));
  Zone b = MakeZone(scene, ZoneBytes("B", square, "Hall"));
  host_.claimed.clear();
  host_.claimedCursor = false;
  host_.mouseX = host_.mouseY = 50;
  a->Update(0);
  b->Update(0);
  EXPECT_EQ(host_.claimed, "ZCNA");
  // The target-cursor flag is on (mode 0): cursor 9 even for "unknow".
  ASSERT_EQ(host_.cursors.size(), 1u);
  EXPECT_EQ(host_.cursors[0], 9);
  CZoneItem::SetTargetCursorMode(1);
  host_.claimed.clear();
  host_.claimedCursor = false;
  a->Update(10);
  EXPECT_EQ(host_.cursors.back(), 8);
  CZoneItem::SetTargetCursorMode(0);
}

TEST_F(SceneItems, ViewRecordSelectsItsOrientationAndFieldOfView) {
  Bytes b;
  b.Str("").Float(0).Float(0.7071068f).Float(0).Float(0.7071068f).Float(1).Float(2).Float(3).Float(0.9f);
  std::unique_ptr<CViewItem::Record> record(Read<CViewItem>(b.data));
  std::unique_ptr<CItem> item(CViewItem::Creater(record.get(), nullptr));
  ASSERT_NE(item, nullptr);
  auto* view = static_cast<CViewItem*>(item.get());
  EXPECT_EQ(view->GetName(), "");
  EXPECT_EQ(view->GetKind(), kItemView);
  EXPECT_FALSE(view->HitTest(0, 0));
  const CCameraRecord camera = view->GetCameraRecord();
  EXPECT_FLOAT_EQ(camera.rotation.y, 0.7071068f);
  EXPECT_FLOAT_EQ(camera.position.z, 3.0f);
  EXPECT_FLOAT_EQ(camera.fieldOfView, 0.9f);
  // Immediate selection turns the panorama camera exactly there.
  host_.hardware = false;
  PutTgaCube("Warp\\Room", 16);
  CWarpItem pano;
  ASSERT_TRUE(pano.Create("Pano", "Warp\\Roomft_000.tga", 0, 0, 320, 240));
  pano.CenterCameraOn(camera, false);
  CQuaternion q;
  CWarpItem::GetCamera().m_frame.GetRotation(q, CFrame::s_pRootFrame);
  EXPECT_NEAR(q.y, 0.7071068f, 1e-5);
  EXPECT_NEAR(CWarpItem::GetCamera().m_fieldOfView, 0.9f, 1e-6);
  // A short record keeps the defaults.
  std::unique_ptr<CViewItem::Record> cut(Read<CViewItem>(Bytes().Str("Cut").data));
  EXPECT_EQ(cut->rotation.w, 1.0f);
}

TEST_F(SceneItems, FixedViewRecordCursorAndHiddenGrey) {
  OpenDisplay();
  TestScene scene;
  scene.type = 2;
  Bytes b;
  b.Str("View").Str("c:\\Pict\\Room.jpg").Str("");
  std::unique_ptr<CFixedViewItem::Record> record(Read<CFixedViewItem>(b.data));
  std::unique_ptr<CItem> item(CFixedViewItem::Creater(record.get(), TestSceneHost::Handle(scene)));
  ASSERT_NE(item, nullptr);
  auto* view = static_cast<CFixedViewItem*>(item.get());
  EXPECT_EQ(scene.panorama, view);
  EXPECT_EQ(view->GetScenePath(), "\\Pict\\Room");
  EXPECT_EQ(view->GetSceneFile(), "\\Pict\\Room.db");
  EXPECT_FALSE(view->IsInside(0.5f, 0.5f));
  view->Update(0);
  EXPECT_EQ(host_.cursors.back(), 8);
  view->SetVisible(false);
  const auto frame = DrawFrame(*view);
  EXPECT_EQ(At(frame, 0, 0), 0x808080u);
  EXPECT_EQ(At(frame, 300, 200), 0x808080u);
}

}  // namespace
}  // namespace itemstest
