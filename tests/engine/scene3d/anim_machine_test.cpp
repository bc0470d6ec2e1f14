// The animation state machine stepped on a hand-driven time: ends of
// states, breaks by events, transitions and random choices, poses and
// blends applied to the model's nodes, and the root displacement carried
// into the model's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene3d/anim_machine.h"
#include "engine/scene3d/scene_database.h"
#include "platform/win32/win32.h"
#include "tests/engine/scene3d/anim_test_util.h"

using namespace anim_test;

namespace {

// Model: Hips (root) with children Arm and Leg.
std::vector<CNodeRecord> Model() {
    return {Node("Hips", ""), Node("Arm", "Hips", C3DVector(1, 0, 0)), Node("Leg", "Hips", C3DVector(0, -1, 0))};
}

// Every state moves Arm from (0, 0, 0) to (L, 0, 0) over its length L, so
// Arm's x tells the time and Leg's y tells the state.
std::vector<uint8_t> StateFile(uint32_t length, float legY, float hipsForward = 0.0f) {
    return DbFile(Model(), {Track("Arm", length, {{0, C3DVector()}, {length, C3DVector(float(length), 0, 0)}}),
                            Track("Hips", length, {{0, C3DVector()}, {length, C3DVector(0, 0, hipsForward)}}),
                            Track("Leg", length, {{0, C3DVector(0, legY, 0)}})});
}

class CRecordingState : public CAnimationAutomataState {
public:
    void OnChangeState(const std::string& from, const std::string& to) override {
        changes.emplace_back(from, to);
        EXPECT_EQ(currentStateName, from);
    }
    std::vector<std::pair<std::string, std::string>> changes;
};

class AnimMachine : public ::testing::Test {
protected:
    void SetUp() override {
        loader.Add("model.db", DbFile(Model(), {}));
        loader.Add("a.db", StateFile(10, 1));
        loader.Add("b.db", StateFile(20, 2));
        loader.Add("c.db", StateFile(5, 3));
        loader.Add("walk.db", StateFile(20, 4, 2.0f));
        loader.Add("empty.db", DbFile(Model(), {}));
    }

    // Loads the description and binds a state machine to the model.
    void Start(const std::string& text) {
        loader.Add("m.au2", text);
        ASSERT_TRUE(automata.Load("m.au2", &loader));
        model.Create("model.db", &loader);
        ASSERT_EQ(model.modelRoot.nodes.size(), 3u);
        state.Bind(&automata, &model.modelRoot, &model.skeletonRoot);
    }

    CFrame& NodeFrame(const std::string& name) {
        for (auto& node : model.modelRoot.nodes)
            if (node->name == name) return node->frame;
        ADD_FAILURE() << name;
        return model.modelRoot.frame;
    }
    float ArmX() { return NodeFrame("Arm").m_position.x; }
    float LegY() { return NodeFrame("Leg").m_position.y; }

    // One update of the owning item: event, time, Update.
    void Step(const std::string& event, float frames) {
        state.SetEvent(event);
        state.time += frames;
        state.Update(1.0f, 31);
    }

    CMemoryLoader loader;
    CAnimationAutomata automata;
    CSceneDatabase model;
    CRecordingState state;
};

TEST_F(AnimMachine, BindStartsTheDefaultStateAndAppliesItsFirstPose) {
    Start("a a.db { } b b.db { }");
    EXPECT_EQ(state.currentStateName, "a");
    EXPECT_EQ(state.GetCurrentState(), automata.FindState("a"));
    EXPECT_EQ(state.time, 0.0f);
    EXPECT_EQ(LegY(), 1.0f);
    EXPECT_EQ(ArmX(), 0.0f);
    EXPECT_TRUE(state.changes.empty());
    EXPECT_EQ(state.GetDrivenFrame(), &model.modelRoot.frame);
    EXPECT_EQ(state.GetRootNode(), &NodeFrame("Hips"));
}

TEST_F(AnimMachine, TimePastTheEndPlaysThroughAndCarriesTheRest) {
    Start("a a.db { default c } c c.db { default b } b b.db { }");
    Step("", 10.0f);  // exactly the length: no change yet
    EXPECT_EQ(state.currentStateName, "a");
    EXPECT_FLOAT_EQ(ArmX(), 10.0f);

    Step("", 15.0f);  // 25: a ends at 10, c (5) ends at 15, 10 left into b
    EXPECT_EQ(state.changes, (std::vector<std::pair<std::string, std::string>>{{"a", "c"}, {"c", "b"}}));
    EXPECT_EQ(state.currentStateName, "b");
    EXPECT_FLOAT_EQ(state.time, 10.0f);
    EXPECT_FLOAT_EQ(ArmX(), 10.0f);
    EXPECT_EQ(LegY(), 2.0f);

    Step("", 11.0f);  // b has no transition: it starts again
    EXPECT_EQ(state.changes.back(), std::make_pair(std::string("b"), std::string("b")));
    EXPECT_FLOAT_EQ(state.time, 1.0f);
}

TEST_F(AnimMachine, EventsAtTheEndOfAState) {
    Start("a a.db { jump c default b } b b.db { } c c.db { jump a }");
    state.SetEvent("nothing");
    EXPECT_EQ(state.pendingEvent, 0);

    Step("jump", 11.0f);  // the event leads to c and stays pending
    EXPECT_EQ(state.currentStateName, "c");
    EXPECT_EQ(state.pendingEvent, automata.FindEvent("jump"));
    state.time = 6.0f;
    state.Update(1.0f, 31);  // still jumping: c leads back to a
    EXPECT_EQ(state.currentStateName, "a");

    Step("", 10.0f);  // no event: the default transition to b, events cleared
    EXPECT_EQ(state.currentStateName, "b");
    EXPECT_EQ(state.pendingEvent, 0);
    EXPECT_EQ(state.previousEvent, 0);
}

TEST_F(AnimMachine, AStateWithoutBreakWaitsForItsEnd) {
    Start("a a.db { jump b } b b.db { } c c.db { }");
    Step("jump", 3.0f);
    EXPECT_EQ(state.currentStateName, "a");
    Step("jump", 8.0f);  // 11: a ends with the event pending
    EXPECT_EQ(state.currentStateName, "b");
    EXPECT_FLOAT_EQ(state.time, 1.0f);
}

TEST_F(AnimMachine, BreakFlag) {
    Start("b b.db break { jump c hop a } c c.db { } a a.db { }");
    Step("", 4.0f);
    Step("jump", 3.0f);  // new event: b is left at once, c starts at 0
    EXPECT_EQ(state.currentStateName, "c");
    EXPECT_EQ(state.time, 0.0f);
    EXPECT_EQ(ArmX(), 0.0f);
    EXPECT_EQ(LegY(), 3.0f);

    // The same event held over several updates breaks once only.
    state.SetState("b");
    state.changes.clear();
    Step("hop", 1.0f);
    EXPECT_EQ(state.currentStateName, "a");
    state.SetState("b");
    state.previousEvent = automata.FindEvent("jump");
    Step("jump", 1.0f);
    EXPECT_EQ(state.currentStateName, "b");
    Step("jump", 1.0f);
    EXPECT_EQ(state.currentStateName, "b");
}

TEST_F(AnimMachine, SetStateRestartsAndIgnoresUnknownNames) {
    Start("a a.db { } b b.db { }");
    Step("", 4.0f);
    state.SetState("b");
    EXPECT_EQ(state.currentStateName, "b");
    EXPECT_EQ(state.time, 0.0f);
    state.time = 3.0f;
    state.SetState("b");
    EXPECT_EQ(state.time, 0.0f);
    state.time = 3.0f;
    state.SetState("nowhere");
    EXPECT_EQ(state.time, 3.0f);
    EXPECT_EQ(state.changes, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"b", "b"}}));
}

TEST(AnimMachineRandom, IndexFromTheDraw) {
    const struct {
        int draw;
        size_t n;
        size_t index;
    } cases[] = {{0, 2, 0}, {32767, 2, 1}, {16383, 2, 0}, {16384, 2, 1}, {32767, 3, 2}, {10922, 3, 0},
                 {10923, 3, 1}, {32767, 1000, 999}, {0, 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(RandomTransitionIndex(c.draw, c.n), c.index) << c.draw << " " << c.n;
}

TEST_F(AnimMachine, SeveralTransitionsFollowTheGenerator) {
    Start("a a.db { default b default c default a } b b.db { default a } c c.db { default a }");
    for (unsigned seed : {1u, 7u, 12345u}) {
        win32::srand(seed);
        const int draw = win32::rand();
        win32::srand(seed);
        state.SetState("a");
        Step("", 10.5f);
        const char* expected[] = {"b", "c", "a"};
        EXPECT_EQ(state.currentStateName, expected[RandomTransitionIndex(draw, 3)]) << seed;
    }
}

TEST_F(AnimMachine, WeightBlendsOtherNodesOnly) {
    Start("a a.db { } walk walk.db { }");
    state.time = 10.0f;
    state.Update(0.5f, 31);  // Arm goes halfway from x = 0 towards a's x = 10
    EXPECT_FLOAT_EQ(ArmX(), 5.0f);
    EXPECT_FLOAT_EQ(LegY(), 1.0f);

    state.SetState("walk");
    state.time = 10.0f;
    state.ApplyState(10.0f, 0.5f, 31);
    EXPECT_FLOAT_EQ(NodeFrame("Hips").m_position.z, 1.0f);  // the root: full pose
    EXPECT_FLOAT_EQ(LegY(), 2.5f);                           // halfway from 1 to 4
}

TEST_F(AnimMachine, ApplyAnimationTouchesTheNodesTheFlagsSelect) {
    Start("a a.db { } walk walk.db { }");
    state.ApplyAnimation("walk", 10.0f, 1.0f, 0x08);
    EXPECT_FLOAT_EQ(NodeFrame("Hips").m_position.z, 1.0f);
    EXPECT_EQ(LegY(), 1.0f);

    state.ApplyAnimation("walk", 20.0f, 1.0f, 0x10);
    EXPECT_FLOAT_EQ(NodeFrame("Hips").m_position.z, 1.0f);
    EXPECT_EQ(LegY(), 4.0f);
    EXPECT_FLOAT_EQ(ArmX(), 20.0f);

    state.ApplyAnimation("nowhere", 5.0f, 1.0f, 95);
    EXPECT_FLOAT_EQ(ArmX(), 20.0f);
    EXPECT_EQ(state.currentStateName, "a");

    // 95 forces relative poses: Arm moves by its displacement since the first key.
    state.ApplyAnimation("a", 2.0f, 1.0f, 95);
    EXPECT_FLOAT_EQ(ArmX(), 22.0f);
}

TEST_F(AnimMachine, TheRootDisplacementMovesTheModelFrame) {
    Start("walk walk.db { }");
    CFrame& hips = NodeFrame("Hips");
    CFrame* world = CFrame::s_pRootFrame;
    C3DVector p;
    Step("", 20.0f);
    EXPECT_FLOAT_EQ(hips.GetPosition(p, world).z, 2.0f);
    EXPECT_FLOAT_EQ(model.modelRoot.frame.GetPosition(p, world).z, 0.0f);

    Step("", 1.0f);  // 21: the walk ends at 20 and starts again, one frame in
    EXPECT_FLOAT_EQ(model.modelRoot.frame.GetPosition(p, world).z, 2.0f);
    EXPECT_FLOAT_EQ(hips.GetPosition(p, world).z, 2.1f);
    EXPECT_FLOAT_EQ(hips.m_position.z, 0.1f);

    // Between DetachRoot and AttachRoot the root node carries the model.
    state.DetachRoot();
    state.DetachRoot();  // a second call changes nothing
    hips.SetPosition(world, C3DVector(5, 0, 0));
    state.AttachRoot();
    state.AttachRoot();
    EXPECT_EQ(hips.GetParent(), &model.modelRoot.frame);
    EXPECT_EQ(model.modelRoot.frame.GetParent(), world);
    C3DVector frame = model.modelRoot.frame.GetPosition(p, world);
    EXPECT_NEAR(frame.x, 5.0f, 1e-5f);
    EXPECT_NEAR(frame.z, -0.1f, 1e-5f);
    EXPECT_NEAR(hips.m_position.z, 0.1f, 1e-5f);
}

TEST_F(AnimMachine, TheRootTurnTurnsTheModelFrame) {
    const CQuaternion quarter(C3DVector(0, 1, 0), 1.5707964f);
    loader.Add("turn.db", DbFile(Model(), {Track("Hips", 10, {{0, C3DVector()}, {10, C3DVector(0, 0, 1)}},
                                                 {{0, CQuaternion()}, {10, quarter}})}));
    Start("turn turn.db { }");
    Step("", 10.0f);
    Step("", 0.0001f);  // the turn ends and starts again
    CFrame* world = CFrame::s_pRootFrame;
    CQuaternion q;
    model.modelRoot.frame.GetRotation(q, world);
    EXPECT_NEAR(std::fabs(Dot(q, quarter)), 1.0f, 1e-4f);
    C3DVector p;
    model.modelRoot.frame.GetPosition(p, world);
    EXPECT_NEAR(p.z, 1.0f, 1e-4f);
    CFrame& hips = NodeFrame("Hips");
    EXPECT_NEAR(std::fabs(hips.m_rotation.w), 1.0f, 1e-4f);  // back at its Bind-time offset
    hips.GetRotation(q, world);
    EXPECT_NEAR(std::fabs(Dot(q, quarter)), 1.0f, 1e-4f);  // and where the turn left it
    // The arm, one unit along x from the hips, now lies along -z of the world.
    C3DVector arm = NodeFrame("Arm").TransformToRoot(C3DVector());
    EXPECT_NEAR(arm.x, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(arm.z - 1.0f), 1.0f, 1e-3f);
}

TEST_F(AnimMachine, EmptyStatesAndHugeTimesDoNotStall) {
    Start("e empty.db { default f } f empty.db { default e } a a.db { }");
    EXPECT_EQ(automata.FindState("e")->length, 0);
    Step("", 5.0f);  // one hand-over per update
    EXPECT_EQ(state.currentStateName, "f");
    EXPECT_EQ(state.time, 0.0f);
    Step("", 5.0f);
    EXPECT_EQ(state.currentStateName, "e");

    state.SetState("a");
    state.changes.clear();
    Step("", 1e9f);
    EXPECT_LE(state.changes.size(), static_cast<size_t>(CAnimationAutomataState::kMaxChangesPerUpdate));
    EXPECT_LE(state.time, 10.0f);
    state.time = std::nanf("");
    state.Update(1.0f, 31);
    EXPECT_EQ(state.time, 0.0f);
}

TEST(AnimMachineSkeleton, BoneTracksDriveOnlyTheSkeleton) {
    const std::vector<CNodeRecord> nodes = {Node("Body", ""), Node("Pelvis", "", C3DVector(), true),
                                            Node("Thigh", "Pelvis", C3DVector(), true)};
    CMemoryLoader loader;
    loader.Add("model.db", DbFile(nodes, {}));
    loader.Add("run.db", DbFile(nodes, {Track("Body", 10, {{0, C3DVector(7, 0, 0)}}),
                                        Track("Pelvis", 10, {{0, C3DVector(0, 3, 0)}}),
                                        Track("Thigh", 10, {{0, C3DVector(0, 0, 5)}})}));
    loader.Add("m.au2", "run run.db { }");
    CAnimationAutomata automata;
    ASSERT_TRUE(automata.Load("m.au2", &loader));
    CSceneDatabase model;
    model.Create("model.db", &loader);
    ASSERT_EQ(model.modelRoot.nodes.size(), 1u);
    ASSERT_EQ(model.skeletonRoot.nodes.size(), 2u);
    CAnimationAutomataState state;
    state.Bind(&automata, &model.modelRoot, &model.skeletonRoot);
    EXPECT_EQ(state.GetDrivenFrame(), &model.skeletonRoot.frame);
    EXPECT_EQ(state.GetRootNode(), &model.skeletonRoot.nodes[0]->frame);
    EXPECT_EQ(model.skeletonRoot.nodes[0]->frame.m_position.y, 3.0f);
    EXPECT_EQ(model.skeletonRoot.nodes[1]->frame.m_position.z, 5.0f);
    EXPECT_EQ(model.modelRoot.nodes[0]->frame.m_position.x, 0.0f);
}

TEST(AnimMachineBind, WithoutStatesOrNodesNothingPlays) {
    CAnimationAutomata empty;
    CModelTree model;
    CModelTree skeleton;
    CAnimationAutomataState state;
    state.Bind(&empty, &model, &skeleton);
    EXPECT_EQ(state.GetCurrentState(), nullptr);
    EXPECT_EQ(state.GetRootNode(), nullptr);
    state.time = 50.0f;
    state.Update(1.0f, 31);
    state.ChangeState();
    state.SetState("x");
    state.DetachRoot();
    state.AttachRoot();
    state.RebaseRoot();
    EXPECT_EQ(state.time, 50.0f);

    CAnimationAutomataState unbound;
    unbound.Update(1.0f, 31);
    unbound.SetEvent("x");
    unbound.ApplyAnimation("x", 0.0f, 1.0f, 95);
}

}  // namespace
