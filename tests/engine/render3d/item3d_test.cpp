// The 3D item over models written by the scene-database writer: its flags,
// the light choice, its pose, the simple keyframe animation and the
// automaton with its notifications to the script.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_seams.h"
#include "engine/render3d/fixed_view_3d_item.h"
#include "tests/engine/audio/audio_test_host.h"
#include "engine/render3d/item3d.h"
#include "tests/engine/render3d/scene_fixtures.h"
#include "tests/engine/world/world_test_util.h"

namespace {

using scene_test::MemoryFiles;

// A model whose node "Body" slides from x = 0 to x = 30 over 30 frames.
std::vector<uint8_t> SlidingModel(const char* animation = "Body", float half = 1.0f) {
    tools::CDbContent c;
    c.meshes = {{"Box", scene_test::Square("Box", half, {"M"})}};
    c.nodes = {{"Body", scene_test::Node("Body", "Box", "", C3DVector())}};
    CAnimationRecord track;
    track.name = animation;
    track.frameCount = 30;
    CLinearVectorKey first, last;
    last.frame = 30;
    last.value = C3DVector(30, 0, 0);
    track.linearPositionKeys = {first, last};
    CLinearRotationKey still;
    track.linearRotationKeys = {still};
    c.animations = {{animation, track}};
    return scene_test::Write(c);
}

// How dark a shadow light makes an item's shadow, by the light's kind and
// where the item stands in the light's axes.
TEST(Item3DRules, ShadowIntensityByLightKind) {
    const struct {
        uint32_t flags;
        float k0, k1, k2, cone, falloff;
        C3DVector at;
        float expected;
    } cases[] = {
        {0x8, 0, 0, 0, 1, 1, C3DVector(50, 0, 0), 1.0f},                 // point light, no attenuation
        {0x20000008, 10, 20, 0, 1, 1, C3DVector(0, 15, 0), 0.5f},        // ranged point, half-way
        {0x10, 0, 0, 0, 0.5f, 2, C3DVector(0, 0, 10), 1.0f},             // spot, on its axis
        {0x10, 0, 0, 0, 0.5f, 2, C3DVector(10, 0, 10), 0.5f},            // cos 0.707, squared
        {0x10, 0, 0, 0, 0.5f, 2, C3DVector(10, 0, 1), 0.0f},             // outside the cone
        {0x10, 0, 0, 0, 0.5f, 2, C3DVector(0, 0, -10), 0.0f},            // behind the spot
        {0x20000010, 0, 40, 0.9f, 0.5f, 1, C3DVector(0, 0, 10), 0.75f},  // ranged spot, inner cone
        {0x20000010, 0, 40, 0.9f, 0.5f, 1, C3DVector(6, 0, 8), 0.5625f}, // between the cones
        {0x2, 0, 0, 0, 0.5f, 1, C3DVector(0, 0, 10), 0.0f},              // directional: no shadow
        {0x10, 0, 0, 0, 0.5f, 2, C3DVector(0, 0, 0), 0.0f},              // at the light itself
    };
    for (const auto& c : cases) {
        CSceneLight light;
        light.flags = c.flags;
        light.range = c.k0;
        light.attenuation0 = c.k1;
        light.attenuation1 = c.k2;
        light.coneCosine = c.cone;
        light.falloff = c.falloff;
        EXPECT_NEAR(ShadowIntensity(light, c.at), c.expected, 1e-4f) << std::hex << c.flags;
    }
}

class Item3DTest : public world_test::WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        Open("Log = ''\n"
             "function DefaultAnim3DNotify(n, e, s) Log = Log .. e .. ':' .. s .. ' ' end\n"
             "function UpdateAutomaton(n, b, empty) Updates = (Updates or 0) + 1 Behaviour = b end\n"
             "function DefaultPostUpdate(n) Posts = (Posts or 0) + 1 end\n"
             "function DefaultInterpolationNotify(n, name) Log = Log .. 'Done:' .. name .. ' ' end\n"
             "function DefaultTriggerNotify(n, e, t) Log = Log .. e .. ':' .. t .. ' ' end\n");
    }
    float BodyX(C3DItem& item) {
        C3DVector p;
        item.model.modelRoot.nodes[0]->frame.GetPosition(p, CFrame::s_pRootFrame);
        return p.x;
    }
    CFrameInitializer root;
    MemoryFiles models;
};

TEST(Item3DRules, FlagWordsLightAttenuationAndTheLightChoice) {
    const std::pair<const char*, uint32_t> words[] = {
        {"", 0},
        {"nothingspecials", 0},
        {"NoGravity BeforeScene", k3DItemNoGravity | k3DItemBeforeScene},
        {"xxcenteroncameraxxafter2dsprites", k3DItemCenterOnCamera | k3DItemAfter2DSprites},
        {"NoGravity Shadow", k3DItemNoGravity | k3DItemShadow},
    };
    for (const auto& [text, flags] : words) EXPECT_EQ(Parse3DItemFlags(text), flags) << text;

    CSceneLight light;
    const struct {
        uint32_t flags;
        float k0, k1, k2, distance, expected;
    } cases[] = {
        {0x8, 1, 0, 0, 100, 1.0f},                   // no attenuation flag
        {0x20000008, 10, 20, 0, 5, 1.0f},             // ranged point, within k0
        {0x20000008, 10, 20, 0, 15, 0.5f},            // half-way: smoothstep 0.5
        {0x20000008, 10, 20, 0, 20, 0.0f},            // at its reach
        {0x20000010, 0, 40, 0, 10, 0.75f},            // ranged spot
        {0x1008 | 0x2000 | 0x4000, 1, 0.5f, 0.25f, 2, 1.0f / 3.0f},
        {0x1008, 4, 9, 9, 2, 0.25f},                  // constant only
    };
    for (const auto& c : cases) {
        light.flags = c.flags;
        light.range = c.k0;
        light.attenuation0 = c.k1;
        light.attenuation1 = c.k2;
        EXPECT_FLOAT_EQ(LightAttenuation(light, c.distance), c.expected) << std::hex << c.flags;
    }

    // Weights 0.5, 0.2 and 0.009 (the diffuse colour's mean of largest and
    // smallest): only the first two, strongest first.
    std::vector<CSceneLight> lights(3);
    const float strengths[] = {0.2f, 0.5f, 0.009f};
    std::vector<CSceneLight*> list;
    for (int i = 0; i < 3; ++i) {
        lights[i].flags = 0x8;
        lights[i].diffuse = CColor(strengths[i], strengths[i], strengths[i], 1);
        list.push_back(&lights[i]);
    }
    EXPECT_EQ(ChooseLights(list, C3DVector(), 2), (std::vector<CSceneLight*>{&lights[1], &lights[0]}));
    lights[0].diffuse = CColor(0, 0, 0, 1);
    EXPECT_EQ(ChooseLights(list, C3DVector(), 2), std::vector<CSceneLight*>{&lights[1]});
}

TEST_F(Item3DTest, TheSimpleAnimationAdvancesWithTimeAndReportsItsEnd) {
    models.Put("crate.db", SlidingModel());
    C3DItem item;
    ASSERT_TRUE(item.Create("Crate", "crate.db", models));
    EXPECT_EQ(item.GetKind(), kItem3D);
    EXPECT_FALSE(item.hasAutomaton);
    EXPECT_FALSE(item.animating);
    EXPECT_FLOAT_EQ(item.GetAnimationEnd(), 30.0f);
    EXPECT_FALSE(item.IsInside(0, 0));

    item.PlayAnimation("anything");
    item.Update(1000);  // the first update has no elapsed time
    EXPECT_FLOAT_EQ(item.animationTime, 0.0f);
    item.Update(1100);
    EXPECT_FLOAT_EQ(item.animationTime, 3.0f);
    EXPECT_NEAR(BodyX(item), 3.0f, 1e-4f);
    item.Update(1050);  // time going backwards: no step
    EXPECT_FLOAT_EQ(item.animationTime, 3.0f);
    EXPECT_EQ(Number("Posts"), 3.0);

    // Two updates past the end both report it; the pose stays at the end.
    item.Update(2500);
    item.Update(2600);
    EXPECT_EQ(Text("Log"), "End: End: ");
    EXPECT_NEAR(BodyX(item), 30.0f, 1e-4f);

    // A negative speed jumps from below 0 to the end without a report.
    item.PlayAnimation("");
    item.animationSpeed = -30.0f;
    item.Update(2700);
    EXPECT_FLOAT_EQ(item.animationTime, 30.0f);
    item.StopAnimation();  // no script handle: no report
    EXPECT_FALSE(item.animating);
    EXPECT_EQ(Text("Log"), "End: End: ");
}

TEST_F(Item3DTest, ThePoseMovesTheModelsRootFrame) {
    models.Put("crate.db", SlidingModel());
    C3DItem item;
    ASSERT_TRUE(item.Create("Crate", "crate.db", models));
    item.SetPosition(C3DVector(5, 6, 7), true);
    EXPECT_EQ(item.GetPosition(), C3DVector(5, 6, 7));
    EXPECT_EQ(item.positionTarget, C3DVector(5, 6, 7));
    item.SetPosition(C3DVector(1, 2, 3), false);
    EXPECT_EQ(item.previousPosition, C3DVector(5, 6, 7));
    EXPECT_EQ(item.positionTarget, C3DVector(5, 6, 7));
    const CQuaternion quarter(C3DVector(0, 1, 0), 1.5707963f);
    item.SetRotation(quarter);
    const CQuaternion back = item.GetRotation();
    EXPECT_NEAR(std::fabs(Dot(back, quarter)), 1.0f, 1e-5f);

    C3DVector centre;
    float radius = 0.0f;
    item.GetBoundingSphere(centre, radius);
    const C3DVector expected = RotateVector(quarter, item.model.modelBounds.centre) + C3DVector(1, 2, 3);
    EXPECT_NEAR(centre.x, expected.x, 1e-4f);
    EXPECT_NEAR(centre.z, expected.z, 1e-4f);
    EXPECT_FLOAT_EQ(radius, item.model.modelBounds.radius);

    item.path = {C3DVector(1, 1, 1)};
    item.positionTargetPending = item.rotationTargetPending = 1;
    item.ClearPath();
    EXPECT_TRUE(item.path.empty());
    EXPECT_FALSE(item.positionTargetPending || item.rotationTargetPending);
}

TEST_F(Item3DTest, TheAutomatonChangesStateOnEventsAndTellsTheScript) {
    models.Put("hero.db", SlidingModel());
    models.Put("idle.db", SlidingModel());
    models.Put("walk.db", SlidingModel());
    models.Put("hero.au2", "idle idle.db { default idle go walk }\nwalk walk.db { default idle }\nend\n");
    C3DItem item;
    ASSERT_TRUE(item.Create("Hero", "hero.db", models));
    ASSERT_TRUE(item.hasAutomaton);
    EXPECT_TRUE(item.animating);
    EXPECT_EQ(item.GetAnimationName(), "idle");

    item.SetBehaviour("wander");
    item.Update(0);
    item.Update(100);
    EXPECT_EQ(Number("Updates"), 2.0);
    EXPECT_EQ(Text("Behaviour"), "wander");
    EXPECT_NEAR(item.automatonState.time, 3.0f, 1e-4f);

    // An event acts on one step: past the end of idle it leads to walk.
    item.SetEvent("go");
    item.Update(1200);
    EXPECT_EQ(item.GetAnimationName(), "walk");
    EXPECT_TRUE(item.event.empty());
    EXPECT_NE(Text("Log").find("End:idle Start:walk "), std::string::npos) << Text("Log");

    // Playing a state by name jumps to it and reports the change.
    item.PlayAnimation("idle");
    EXPECT_EQ(item.GetAnimationName(), "idle");
    EXPECT_NE(Text("Log").find("End:walk Start:idle "), std::string::npos) << Text("Log");
    item.PlayAnimation("nowhere");
    EXPECT_EQ(item.GetAnimationName(), "idle");
}

// A view with a flat ground and floor at y = 0 (up is -y) and two trigger boxes.
std::vector<uint8_t> View() {
    tools::CDbContent c;
    const CMeshRecord ground = tools::FlatMesh("Ground", 50, "M");
    CMeshRecord box = scene_test::Square("Box", 5, {"M"});
    box.bounds = COrientedBox(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 5, 5, 5);
    c.meshes = {{"Box", box}, {"Ground", ground}};
    // The ground's floor is what the items fall onto: the view collides
    // only with meshes that some node not named "#..." shows.
    c.nodes = {{"#Ground", scene_test::Node("#Ground", "Ground", "", C3DVector())},
               {"Floor", scene_test::Node("Floor", "Ground", "", C3DVector())},
               {"#TriggerB", scene_test::Node("#TriggerB", "Box", "", C3DVector(0, -3, 0))},
               {"#TriggerA", scene_test::Node("#TriggerA", "Box", "", C3DVector(2, -3, 0))},
               {"TriggerC", scene_test::Node("TriggerC", "Box", "", C3DVector(0, -3, 0))}};
    return scene_test::Write(c);
}

TEST_F(Item3DTest, GravityPullsTheItemDownAndTriggersReportEnterInsideLeave) {
    models.Put("crate.db", SlidingModel("Body", 10.0f));
    models.Put("view.db", View());
    CFixedView3DItem view;
    view.LoadScene("view.db", "KP", "Hall", &models);
    C3DItem item;
    ASSERT_TRUE(item.Create("Crate", "crate.db", models));
    C3DVector centre;
    float radius = 0.0f;
    item.GetBoundingSphere(centre, radius);
    ASSERT_GT(radius * 0.5f, 3.0f);  // the segment reaches the ground
    item.SetOwner(&view);
    item.SetPosition(C3DVector(0, -3, 0), true);

    item.Update(0);
    EXPECT_NEAR(item.GetPosition().y, -2.7f, 1e-4f);
    item.Update(10);
    EXPECT_NEAR(item.GetPosition().y, -2.43f, 1e-4f);
    EXPECT_EQ(Text("Log"), "Enter:#TriggerA Enter:#TriggerB Inside:#TriggerA Inside:#TriggerB ");

    // Out of both boxes: each is left once; without gravity the height holds.
    Run("Log = ''");
    item.flags |= k3DItemNoGravity;
    item.SetPosition(C3DVector(40, -2, 40), true);
    item.Update(20);
    item.Update(30);
    EXPECT_EQ(Text("Log"), "Leave:#TriggerA Leave:#TriggerB ");
    EXPECT_FLOAT_EQ(item.GetPosition().y, -2.0f);

    // Without its view the item neither falls nor looks for triggers.
    Run("Log = ''");
    item.flags &= ~k3DItemNoGravity;
    item.SetOwner(nullptr);
    item.SetPosition(C3DVector(0, -3, 0), true);
    item.Update(40);
    EXPECT_EQ(Text("Log"), "");
    EXPECT_FLOAT_EQ(item.GetPosition().y, -3.0f);
}

TEST_F(Item3DTest, PathsStepsAndTheFinalInterpolation) {
    models.Put("crate.db", SlidingModel());
    C3DItem item;
    ASSERT_TRUE(item.Create("Crate", "crate.db", models));
    item.SetPosition(C3DVector(1, 0, 1), true);

    // An empty path walks nowhere and is at its end.
    EXPECT_EQ(item.ComputeNextPathPosition(5.0f), 1);
    EXPECT_EQ(item.GetNextPathPosition(), C3DVector(1, 0, 1));
    EXPECT_EQ(item.GetPathEndPosition(), C3DVector());

    CGroundPath planned;
    planned.points = {C3DVector(1, 0, 1), C3DVector(1, 0, 21)};
    item.SetPath(planned);
    EXPECT_FALSE(item.positionTargetPending);  // on the ground: no final move
    EXPECT_EQ(item.GetPathEndPosition(), C3DVector(1, 0, 21));
    EXPECT_EQ(item.ComputeNextPathPosition(5.0f), 0);
    EXPECT_NEAR(item.GetNextPathPosition().z, 6.0f, 1e-4f);
    EXPECT_EQ(item.path.size(), 2u);  // the path is not shortened

    // Facing along +z: a target straight ahead is at angle 0, one to the
    // side at a quarter turn.
    item.SetDirection(C3DVector(0, 0, 1));
    item.SetDirection(C3DVector(0, 5, 0));  // vertical: no change
    const float ahead = item.GetAngleTo(C3DVector(1, 0, -9));
    const float side = item.GetAngleTo(C3DVector(11, 0, 1));
    EXPECT_NEAR(std::fabs(ahead), 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(side), 1.5707963f, 1e-3f);
    EXPECT_EQ(item.GetAngleTo(C3DVector(1, 7, 1)), 0.0f);

    // The final move: a target 1.0 away counts as reached and tells the script.
    item.SetPathAndRotation(planned, item.GetRotation());
    item.interpolationNotifyName = "Arrived";
    item.positionTarget = C3DVector(1, 0, 4);
    EXPECT_EQ(item.FinalizeInterpolation(0.5f, 0.5f), 0);
    EXPECT_NEAR(item.GetPosition().z, 2.5f, 1e-4f);
    item.positionTarget = C3DVector(1, 0, 3.5f);
    // The rotation is there when the item's -z axis points where the
    // target's +y axis points.
    item.SetRotation(CQuaternion());
    item.rotationTarget = CQuaternion(C3DVector(1, 0, 0), -1.5707963f);
    EXPECT_EQ(item.FinalizeInterpolation(0.5f, 0.5f), 1);
    EXPECT_NEAR(item.GetPosition().z, 2.5f, 1e-4f);  // not snapped onto the target
    EXPECT_FALSE(item.positionTargetPending || item.rotationTargetPending);
    EXPECT_NE(Text("Log").find("Done:Arrived "), std::string::npos) << Text("Log");
}

TEST_F(Item3DTest, SceneFileRecordsAreReadAndDamagedOnesDropped) {
    audiotest::ScopedAudioHost audio;
    audio.files = files_.get();
    std::vector<uint8_t> entity;
    for (int32_t word : {100, 0, 50, 0, 0, 0, 0}) world_test::PutLe32(entity, word);  // no sounds
    const auto record = [&](uint32_t count, int stored) {
        std::vector<uint8_t> bytes;
        world_test::PutText(bytes, "Hero");
        world_test::PutText(bytes, "Models\\hero.db");
        world_test::PutText(bytes, "NoGravity");
        world_test::PutLe32(bytes, int32_t(count));
        for (int i = 0; i < stored; ++i) {
            world_test::PutText(bytes, i == 0 ? "walk" : "idle");
            bytes.insert(bytes.end(), entity.begin(), entity.end());
        }
        return bytes;
    };
    PutData("scn\\good.bin", record(2, 2));
    PutData("scn\\cut.bin", record(1000000, 2));
    int32_t file = -1;
    ASSERT_TRUE(files_->Open(&file, "scn\\good.bin", "rb"));
    void* data = nullptr;
    ASSERT_TRUE(C3DItem::Loader(file, &data));
    files_->Close(file);
    const auto* read = static_cast<C3DItemRecord*>(data);
    EXPECT_EQ(read->name, "Hero");
    EXPECT_EQ(read->modelFile, "Models\\hero.db");
    EXPECT_EQ(Parse3DItemFlags(read->flagText), k3DItemNoGravity);
    EXPECT_EQ(read->soundEntities.size(), 2u);
    EXPECT_EQ(read->soundEntities.count("idle"), 1u);
    EXPECT_EQ(C3DItem::Creater(data, nullptr), nullptr);
    C3DItem::Destroyer(data, nullptr);

    // A count far beyond the file: one line, no record.
    ASSERT_TRUE(files_->Open(&file, "scn\\cut.bin", "rb"));
    data = nullptr;
    EXPECT_FALSE(C3DItem::Loader(file, &data));
    files_->Close(file);
    EXPECT_EQ(data, nullptr);
    EXPECT_NE(Log().find("Erreur( C3DItem \\ Loader ) : Erreur lecture item Hero !"), std::string::npos) << Log();

    EXPECT_TRUE(C3DItem::RegisterLoader());
    EXPECT_EQ(CItem::GetLoaderRecordSize("C3DItem"), 64);
}

// Damaged models and scenes: one log line each, an empty model or view,
// nothing read from outside the data.
TEST_F(Item3DTest, DamagedModelsAndScenesLeaveEmptyItemsAndViews) {
    std::vector<uint8_t> cut = View();
    cut.resize(cut.size() / 2);
    models.Put("cut.db", cut);
    C3DItem item;
    EXPECT_FALSE(item.Create("Crate", "cut.db", models));
    EXPECT_TRUE(item.model.modelRoot.nodes.empty());
    EXPECT_TRUE(item.renderModel.scene.nodes.empty());
    item.Update(0);
    item.Update(100);
    EXPECT_NE(Log().find("Erreur( CSceneDatabase \\ Read ) : fichier .db invalide"), std::string::npos) << Log();

    // A view whose file is damaged falls back on the decor's database D.db;
    // without one it stays empty and finds no path and no frame.
    CFixedView3DItem view;
    view.LoadScene("scn\\cut.db", "KP", "Hall", &models);
    EXPECT_TRUE(view.GetScene().nodes.empty());
    EXPECT_TRUE(view.grounds.empty());
    EXPECT_TRUE(view.FindPath("#Ground", C3DVector(), C3DVector(10, 0, 10)).points.empty());
    EXPECT_FALSE(view.HasFrame("#Ground"));
    models.Put("KP.db", View());
    view.LoadScene("scn\\cut.db", "KP", "Hall", &models);
    EXPECT_EQ(view.grounds.count("#Ground"), 1u);
}

// The view's special objects: its ground, its cameras, the fog of the
// scene camera's node and the users' texts; "#" nodes are neither drawn
// nor collided with.
TEST_F(Item3DTest, AViewFindsItsGroundCamerasFogAndUserTexts) {
    tools::CDbContent c;
    c.meshes = {{"Ground", tools::FlatMesh("Ground", 50, "M")}};
    CNodeRecord camera = scene_test::Node("KPHall", "", "", C3DVector());
    camera.user = "fog 100 900 255 128 0";
    CNodeRecord other = scene_test::Node("Other", "", "", C3DVector());
    other.user = "fogless 1 2 3 4 5";
    c.nodes = {{"#Ground", scene_test::Node("#Ground", "Ground", "", C3DVector(0, 5, 0))},
               {"KPHall", camera}, {"Other", other}};
    c.cameras = {{"KPHall", tools::CameraRecord("KPHall", C3DVector(), 1.0f, 1.0f, 1000.0f)}};
    models.Put("hall.db", scene_test::Write(c));

    CFixedView3DItem view;
    view.LoadScene("hall.db", "KP", "Hall", &models);
    ASSERT_EQ(view.grounds.count("#Ground"), 1u);
    // The ground is placed by its node: the path runs at y = 5.
    const CGroundPath path = view.FindPath("#Ground", C3DVector(-40, 5, -40), C3DVector(40, 5, 40));
    ASSERT_FALSE(path.points.empty());
    EXPECT_NEAR(path.points.back().y, 5.0f, 1e-3f);
    EXPECT_TRUE(view.FindPath("#Elsewhere", C3DVector(), C3DVector(1, 0, 1)).points.empty());
    EXPECT_NE(view.FindCamera("KPHall"), nullptr);
    EXPECT_EQ(view.FindCamera("Hall"), nullptr);
    EXPECT_EQ(view.fogStart, 100.0f);
    EXPECT_EQ(view.fogEnd, 900.0f);
    EXPECT_EQ(view.fogColor, CColor32(255, 128, 0, 255));
    EXPECT_EQ(view.GetUserInfo("Other"), "fogless 1 2 3 4 5");
    EXPECT_EQ(view.GetUserInfo("Nobody"), "");
    C3DVector position;
    EXPECT_TRUE(view.FindFramePose("#Ground", &position, nullptr));
    EXPECT_EQ(position, C3DVector(0, 5, 0));
    // Every mesh node is a "#" one: then every mesh is built, the ground's
    // included, and a segment through it hits.
    EXPECT_NE(view.GetScene().IntersectSegment(C3DVector(0, 0, 0), C3DVector(0, 10, 0), 0.0f).object, nullptr);
}

}  // namespace
