#include "engine/base/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kHalfRoot2 = 0.70710677f;
const CQuaternion kQuarterZ(0, 0, kHalfRoot2, kHalfRoot2);  // 90 degrees about z
const CQuaternion kQuarterX(kHalfRoot2, 0, 0, kHalfRoot2);  // 90 degrees about x

CFrame* Root() { return CFrame::s_pRootFrame; }

void ExpectNear(const C3DVector& a, const C3DVector& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Same rotation: q or -q.
void ExpectSameRotation(const CQuaternion& a, const CQuaternion& b, float tol = 1e-5f) {
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, tol) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

C3DVector WorldPos(CFrame& f) {
    C3DVector v;
    return f.GetPosition(v, Root());
}
CQuaternion WorldRot(CFrame& f) {
    CQuaternion q;
    return f.GetRotation(q, Root());
}
float WorldScale(CFrame& f) {
    float s = 0.0f;
    return f.GetScale(s, Root());
}

// Three levels: A under the root, B under A, C under B.
struct Chain {
    CFrame a{Root(), C3DVector(1, 0, 0), kQuarterZ, 2.0f};
    CFrame b{&a, C3DVector(1, 0, 0), CQuaternion(), 3.0f};
    CFrame c{&b, C3DVector(0, 1, 0), CQuaternion(), 0.5f};
};

TEST(Frame, RootIsImmovableAndIdentity) {
    CFrame other(Root(), C3DVector(5, 6, 7), kQuarterX, 2.0f);
    CFrame* root = Root();
    root->SetPosition(root, C3DVector(1, 2, 3));
    root->SetRotation(root, kQuarterZ);
    root->SetScale(root, 4.0f);
    root->Translate(root, C3DVector(1, 1, 1));
    root->Rotate(root, kQuarterZ);
    root->Scale(root, 3.0f);
    root->SetParent(&other, true);
    root->Copy(other);
    C3DVector p(9, 9, 9);
    CQuaternion q(1, 1, 1, 1);
    float s = 9.0f;
    EXPECT_EQ(root->GetPosition(p, root), C3DVector(0, 0, 0));
    EXPECT_EQ(root->GetRotation(q, root), CQuaternion(0, 0, 0, 1));
    EXPECT_EQ(root->GetScale(s, root), 1.0f);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_TRUE(root->m_worldValid);
    // The root seen from another frame: its origin in that frame's coordinates.
    ExpectNear(root->GetPosition(p, &other), RotateVectorInverse(kQuarterX, C3DVector(-5, -6, -7)) * 0.5f);
    EXPECT_FLOAT_EQ(root->GetScale(s, &other), 0.5f);
}

TEST(Frame, GettersRelativeToSelfAreIdentity) {
    Chain ch;
    C3DVector p;
    CQuaternion q;
    float s = 0.0f;
    EXPECT_EQ(ch.c.GetPosition(p, &ch.c), C3DVector(0, 0, 0));
    EXPECT_EQ(ch.c.GetRotation(q, &ch.c), CQuaternion(0, 0, 0, 1));
    EXPECT_EQ(ch.c.GetScale(s, &ch.c), 1.0f);
}

TEST(Frame, WorldPoseThroughThreeLevelsWithScale) {
    Chain ch;
    // Worked by hand: B at (1,0,0) + Rz90(2 * (1,0,0)) = (1,2,0), scale 6;
    // C at (1,2,0) + Rz90(6 * (0,1,0)) = (-5,2,0), scale 3.
    ExpectNear(WorldPos(ch.a), C3DVector(1, 0, 0));
    ExpectNear(WorldPos(ch.b), C3DVector(1, 2, 0));
    ExpectNear(WorldPos(ch.c), C3DVector(-5, 2, 0));
    EXPECT_FLOAT_EQ(WorldScale(ch.b), 6.0f);
    EXPECT_FLOAT_EQ(WorldScale(ch.c), 3.0f);
    ExpectSameRotation(WorldRot(ch.c), kQuarterZ);
    // Pose queries relative to an unrelated frame: C seen from A.
    C3DVector p;
    ExpectNear(ch.c.GetPosition(p, &ch.a), C3DVector(1, 3, 0));
    float s = 0.0f;
    EXPECT_FLOAT_EQ(ch.c.GetScale(s, &ch.a), 1.5f);
}

TEST(Frame, SettersRelativeToAnyFrameRoundTrip) {
    Chain ch;
    CFrame viewer(Root(), C3DVector(3, -1, 2), kQuarterX, 0.25f);
    CFrame* refs[] = {Root(), &ch.a, &ch.b, &viewer};
    for (CFrame* ref : refs) {
        const C3DVector target(0.5f, -2.0f, 4.0f);
        ch.c.SetPosition(ref, target);
        C3DVector p;
        ExpectNear(ch.c.GetPosition(p, ref), target, 2e-5f);

        const CQuaternion turn = kQuarterX.Multiply(kQuarterZ);
        ch.c.SetRotation(ref, turn);
        CQuaternion q;
        ExpectSameRotation(ch.c.GetRotation(q, ref), turn);

        ch.c.SetScale(ref, 7.0f);
        float s = 0.0f;
        EXPECT_NEAR(ch.c.GetScale(s, ref), 7.0f, 1e-5f);
    }
}

TEST(Frame, TranslateRotateAndScaleRelativeToFrames) {
    Chain ch;
    // Relative to itself the offset is in C's own axes and scale (3, turned 90
    // degrees about z): (1,0,0) moves C by (0,3,0) in the world.
    const C3DVector before = WorldPos(ch.c);
    ch.c.Translate(&ch.c, C3DVector(1, 0, 0));
    ExpectNear(WorldPos(ch.c), before + C3DVector(0, 3, 0));
    // Relative to the root the offset is a world offset.
    ch.c.Translate(Root(), C3DVector(0, 0, 2));
    ExpectNear(WorldPos(ch.c), before + C3DVector(0, 3, 2));

    // Rotate relative to the root turns the world rotation by q on the left
    // and leaves the position.
    const C3DVector pos = WorldPos(ch.c);
    ch.c.Rotate(Root(), kQuarterX);
    ExpectSameRotation(WorldRot(ch.c), kQuarterX.Multiply(kQuarterZ));
    ExpectNear(WorldPos(ch.c), pos);
    // Relative to itself, on the right.
    ch.c.Rotate(&ch.c, kQuarterX);
    ExpectSameRotation(WorldRot(ch.c), kQuarterX.Multiply(kQuarterZ).Multiply(kQuarterX));

    ch.c.Scale(Root(), 2.0f);
    EXPECT_NEAR(WorldScale(ch.c), 6.0f, 1e-5f);
    ch.c.Scale(&ch.b, 0.5f);
    EXPECT_NEAR(WorldScale(ch.c), 3.0f, 1e-5f);
    ch.c.Scale(&ch.c, 2.0f);  // a uniform scale relative to itself scales too
    EXPECT_NEAR(WorldScale(ch.c), 6.0f, 1e-5f);
}

TEST(Frame, ZeroScaleGuard) {
    CFrame top(Root(), C3DVector(), CQuaternion(), 0.0f);
    EXPECT_EQ(WorldScale(top), 0.0f);  // copied, not multiplied
    CFrame parent(Root(), C3DVector(), CQuaternion(), 2.0f);
    CFrame deep(&parent, C3DVector(), CQuaternion(), 0.0f);
    EXPECT_EQ(WorldScale(deep), 1.0f);  // guarded product

    deep.SetScale(&parent, 0.0f);
    EXPECT_EQ(deep.m_scale, 0.0f);
    deep.SetScale(Root(), 0.0f);
    EXPECT_EQ(deep.m_scale, 1.0f);
}

TEST(Frame, SetParentKeepsWorldPoseOrNot) {
    Chain ch;
    CFrame other(Root(), C3DVector(-4, 2, 9), kQuarterX, 0.5f);
    const C3DVector pos = WorldPos(ch.c);
    const CQuaternion rot = WorldRot(ch.c);
    const float scale = WorldScale(ch.c);

    ch.c.SetParent(&other, true);
    EXPECT_EQ(ch.c.GetParent(), &other);
    EXPECT_EQ(other.GetFirstChild(), &ch.c);
    EXPECT_EQ(ch.b.GetFirstChild(), nullptr);
    ExpectNear(WorldPos(ch.c), pos, 2e-5f);
    ExpectSameRotation(WorldRot(ch.c), rot);
    EXPECT_NEAR(WorldScale(ch.c), scale, 1e-5f);

    // Without keeping, the local pose stays and the world pose follows the parent.
    const C3DVector local = ch.c.m_position;
    ch.c.SetParent(Root(), false);
    EXPECT_EQ(WorldPos(ch.c), local);

    // The current parent: nothing happens, even with the flag.
    ch.c.m_worldValid = true;
    ch.c.SetParent(Root(), true);
    EXPECT_TRUE(ch.c.m_worldValid);
    EXPECT_EQ(ch.c.m_position, local);
}

TEST(Frame, SetParentRefusesACycle) {
    Chain ch;
    ch.a.SetParent(&ch.c, true);
    EXPECT_EQ(ch.a.GetParent(), Root());
    ch.a.SetParent(&ch.a, true);
    EXPECT_EQ(ch.a.GetParent(), Root());
    EXPECT_TRUE(ch.a.IsInSubtree(&ch.c, false));
    EXPECT_FALSE(ch.c.IsInSubtree(&ch.a, false));
}

TEST(Frame, IsInSubtreeWithFollowingSiblings) {
    CFrame parent;
    CFrame first(&parent, C3DVector(), CQuaternion(), 1.0f);
    CFrame second(&parent, C3DVector(), CQuaternion(), 1.0f);  // now head of the list
    CFrame nephew(&first, C3DVector(), CQuaternion(), 1.0f);
    EXPECT_EQ(parent.GetFirstChild(), &second);
    EXPECT_EQ(second.GetNextSibling(), &first);
    EXPECT_FALSE(second.IsInSubtree(&nephew, false));
    EXPECT_TRUE(second.IsInSubtree(&nephew, true));
    EXPECT_TRUE(second.IsInSubtree(&first, true));
    EXPECT_FALSE(first.IsInSubtree(&second, true));  // second precedes first
}

TEST(Frame, DestroyingAFrameHandsChildrenToItsParentInReverseOrder) {
    CFrame grand(Root(), C3DVector(1, 1, 1), kQuarterZ, 2.0f);
    std::vector<C3DVector> poses;
    CFrame* kids[3];
    {
        CFrame middle(&grand, C3DVector(0, 5, 0), kQuarterX, 3.0f);
        kids[0] = new CFrame(&middle, C3DVector(1, 0, 0), CQuaternion(), 1.0f);
        kids[1] = new CFrame(&middle, C3DVector(0, 1, 0), CQuaternion(), 1.0f);
        kids[2] = new CFrame(&middle, C3DVector(0, 0, 1), CQuaternion(), 1.0f);
        // middle's list is kids[2], kids[1], kids[0].
        for (CFrame* k : kids) poses.push_back(WorldPos(*k));
    }
    // Moved one by one from the head, each going in at the head: reversed.
    CFrame* f = grand.GetFirstChild();
    for (CFrame* k : kids) {
        ASSERT_EQ(f, k);
        f = f->GetNextSibling();
    }
    EXPECT_EQ(f, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kids[i]->GetParent(), &grand);
        ExpectNear(WorldPos(*kids[i]), poses[i], 2e-5f);
        delete kids[i];
    }
    EXPECT_EQ(grand.GetFirstChild(), nullptr);
}

TEST(Frame, CopyTakesParentAndLocalPose) {
    Chain ch;
    CFrame copy(ch.c);
    EXPECT_EQ(copy.GetParent(), &ch.b);
    EXPECT_EQ(ch.b.GetFirstChild(), &copy);
    EXPECT_EQ(copy.m_position, ch.c.m_position);
    EXPECT_EQ(copy.m_scale, ch.c.m_scale);
    EXPECT_FALSE(copy.m_worldValid);

    CFrame fromRoot(ch.a);
    fromRoot = *Root();
    EXPECT_EQ(fromRoot.GetParent(), Root());
    EXPECT_EQ(fromRoot.m_position, C3DVector());
    EXPECT_EQ(fromRoot.m_rotation, CQuaternion());
    EXPECT_EQ(fromRoot.m_scale, 1.0f);

    // Copying a descendant's pose cannot hang a frame below itself.
    ch.a = ch.b;
    EXPECT_EQ(ch.a.GetParent(), Root());
    EXPECT_EQ(ch.a.m_scale, 3.0f);
}

TEST(Frame, InvalidationReachesTheSubtreeAndRecomputesFromTheFirstValidAncestor) {
    Chain ch;
    CFrame d(&ch.c, C3DVector(0, 0, 1), CQuaternion(), 1.0f);
    WorldPos(d);
    for (CFrame* f : {&ch.a, &ch.b, &ch.c, &d}) EXPECT_TRUE(f->m_worldValid);
    ch.b.SetPosition(&ch.a, C3DVector(2, 0, 0));
    EXPECT_TRUE(ch.a.m_worldValid);
    for (CFrame* f : {&ch.b, &ch.c, &d}) EXPECT_FALSE(f->m_worldValid);
    d.UpdateWorld();
    for (CFrame* f : {&ch.b, &ch.c, &d}) EXPECT_TRUE(f->m_worldValid);
    // B now at (1,0,0) + Rz90(2 * (2,0,0)) = (1,4,0); C at (-5,4,0); D at C + 3 * (0,0,1).
    ExpectNear(d.m_worldPosition, C3DVector(-5, 4, 3));
}

}  // namespace
