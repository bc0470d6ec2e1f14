// Keyframe tracks: building from records, sampling at and between keys, and
// writing the sampled pose onto frames absolutely, relatively and blended.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math3d/rotation.h"
#include "engine/scene3d/animation_track.h"

namespace {

const CQuaternion kQuarterZ(0, 0, 0.70710677f, 0.70710677f);  // 90 degrees about z
const CQuaternion kHalfZ(0, 0, 1, 0);                         // 180 degrees about z

void ExpectQuat(const CQuaternion& a, const CQuaternion& e, float tolerance = 1e-5f) {
    // q and -q are the same rotation.
    const float sign = Dot(a, e) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * e.x, tolerance);
    EXPECT_NEAR(a.y, sign * e.y, tolerance);
    EXPECT_NEAR(a.z, sign * e.z, tolerance);
    EXPECT_NEAR(a.w, sign * e.w, tolerance);
}

void ExpectVec(const C3DVector& a, const C3DVector& e, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, e.x, tolerance);
    EXPECT_NEAR(a.y, e.y, tolerance);
    EXPECT_NEAR(a.z, e.z, tolerance);
}

// A track of linear keys: rotation 0 -> 90 degrees over frames 0..10,
// position (0,0,0) at 0, (10,0,0) at 10, (10,20,0) at 20, scale 1 -> 3.
CAnimationRecord LinearRecord() {
    CAnimationRecord r;
    r.name = "Arm";
    r.frameCount = 20;
    r.linearRotationKeys = {{0, CQuaternion()}, {10, kQuarterZ}};
    r.linearPositionKeys = {{0, C3DVector(0, 0, 0)}, {10, C3DVector(10, 0, 0)}, {20, C3DVector(10, 20, 0)}};
    r.linearScaleKeys = {{0, C3DVector(1, 9, 9)}, {10, C3DVector(3, 9, 9)}};
    return r;
}

CAnimationTrack Built(const CAnimationRecord& r, bool relative = false) {
    CAnimationTrack t;
    CAnimationTrack::BuildFromRecord(r, t, relative);
    return t;
}

// A frame with a parent that is itself moved and turned, so that world and
// local values differ.
struct FramePair {
    CFrame parent{nullptr, C3DVector(5, 0, 0), kQuarterZ, 2.0f};
    CFrame child{&parent, C3DVector(1, 1, 1), CQuaternion(), 1.0f};
    CQuaternion Rotation() { return child.m_rotation; }
    C3DVector Position() { return child.m_position; }
    float Scale() { return child.m_scale; }
};

TEST(AnimationTrackBuild, TakesSplineKeysWhenAnyElseLinearKeys) {
    CAnimationRecord r = LinearRecord();
    CAnimationTrack linear = Built(r, true);
    EXPECT_EQ(linear.name, "Arm");
    EXPECT_EQ(linear.frameCount, 20u);
    EXPECT_EQ(linear.rotationKeys.size(), 2u);
    EXPECT_EQ(linear.positionKeys.size(), 3u);
    EXPECT_EQ(linear.positionKeys[2].time, 20.0f);
    EXPECT_EQ(linear.scaleKeys[1].value, 3.0f);  // the x of the stored scale
    EXPECT_TRUE(linear.relative);

    // One spline position key: the linear lists are ignored entirely.
    CSplinePositionKey spline;
    spline.frame = 4;
    spline.value = C3DVector(7, 8, 9);
    spline.tangentIn = C3DVector(100, 100, 100);
    r.splinePositionKeys = {spline};
    CAnimationTrack fromSpline = Built(r, true);
    ASSERT_EQ(fromSpline.positionKeys.size(), 1u);
    EXPECT_EQ(fromSpline.positionKeys[0].time, 4.0f);
    EXPECT_EQ(fromSpline.positionKeys[0].value, C3DVector(7, 8, 9));
    EXPECT_TRUE(fromSpline.rotationKeys.empty());
    EXPECT_TRUE(fromSpline.scaleKeys.empty());
    EXPECT_FALSE(fromSpline.relative);

    // A stored scale of 0 becomes 1.
    CAnimationRecord zero;
    zero.linearScaleKeys = {{0, C3DVector(0, 5, 5)}};
    EXPECT_EQ(Built(zero).scaleKeys[0].value, 1.0f);
}

TEST(AnimationTrackSample, AtBeforeAfterAndBetweenKeys) {
    const CAnimationTrack t = Built(LinearRecord());
    struct Case {
        float time;
        C3DVector position;
        float scale;
    };
    const Case cases[] = {
        {-5.0f, C3DVector(0, 0, 0), 1.0f},   // before the first key
        {0.0f, C3DVector(0, 0, 0), 1.0f},    // at the first key
        {5.0f, C3DVector(5, 0, 0), 2.0f},    // halfway
        {10.0f, C3DVector(10, 0, 0), 3.0f},  // at a key, no interpolation
        {12.5f, C3DVector(10, 5, 0), 3.0f},  // a quarter of the way; scale past its last key
        {20.0f, C3DVector(10, 20, 0), 3.0f},
        {1e9f, C3DVector(10, 20, 0), 3.0f},  // after the last key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ExpectVec(t.SamplePosition(c.time), c.position);
        EXPECT_FLOAT_EQ(t.SampleScale(c.time), c.scale);
    }
    ExpectQuat(t.SampleRotation(5.0f), QuaternionSlerp(CQuaternion(), kQuarterZ, 0.5f));
    ExpectQuat(t.SampleRotation(-1.0f), CQuaternion());
    ExpectQuat(t.SampleRotation(11.0f), kQuarterZ);
    // Not a number lands on the first key rather than anywhere undefined.
    ExpectVec(t.SamplePosition(std::numeric_limits<float>::quiet_NaN()), C3DVector(0, 0, 0));
}

TEST(AnimationTrackSample, OneKeyAndScaleThroughZero) {
    CAnimationRecord r;
    r.linearPositionKeys = {{7, C3DVector(1, 2, 3)}};
    r.linearScaleKeys = {{0, C3DVector(-1, 0, 0)}, {10, C3DVector(1, 0, 0)}};
    const CAnimationTrack t = Built(r);
    for (float time : {0.0f, 7.0f, 100.0f}) ExpectVec(t.SamplePosition(time), C3DVector(1, 2, 3));
    EXPECT_EQ(t.SampleScale(5.0f), 1.0f);  // -1 to 1 passes through 0, which is never a scale
    EXPECT_FLOAT_EQ(t.SampleScale(2.5f), -0.5f);
}

TEST(AnimationTrackSample, KeysOutOfOrderStayWithinTheirValues) {
    CAnimationRecord r;
    r.linearPositionKeys = {{10, C3DVector(1, 0, 0)}, {0, C3DVector(2, 0, 0)}, {5, C3DVector(3, 0, 0)}};
    const CAnimationTrack t = Built(r);
    for (float time = -2.0f; time < 14.0f; time += 0.5f) {
        const float x = t.SamplePosition(time).x;
        EXPECT_TRUE(std::isfinite(x));
        EXPECT_GE(x, 1.0f);
        EXPECT_LE(x, 3.0f);
    }
}

TEST(AnimationTrackEvaluate, FlagsSelectTheChannels) {
    const CAnimationTrack t = Built(LinearRecord());
    struct Case {
        uint32_t flags;
        bool rotation, position, scale;
    };
    const Case cases[] = {{0, true, true, true},      {31, true, true, true},  {1, true, false, false},
                          {6, false, true, true},     {0x18, true, true, true}, {2 | 0x20, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        FramePair f;
        CAnimationTrack::Evaluate(t, 10.0f, &f.child, c.flags);
        ExpectQuat(f.Rotation(), c.rotation ? kQuarterZ : CQuaternion());
        ExpectVec(f.Position(), c.position ? C3DVector(10, 0, 0) : C3DVector(1, 1, 1));
        EXPECT_FLOAT_EQ(f.Scale(), c.scale ? 3.0f : 1.0f);
    }
}

TEST(AnimationTrackEvaluate, AChannelWithoutKeysLeavesTheFrameAlone) {
    CAnimationRecord r;
    r.linearRotationKeys = {{0, kHalfZ}};
    const CAnimationTrack t = Built(r);
    FramePair f;
    CAnimationTrack::Evaluate(t, 3.0f, &f.child, 31);
    ExpectQuat(f.Rotation(), kHalfZ);
    ExpectVec(f.Position(), C3DVector(1, 1, 1));
    EXPECT_EQ(f.Scale(), 1.0f);
    // The world pose follows the parent's.
    f.child.UpdateWorld();
    ExpectVec(f.child.m_worldPosition, C3DVector(3, 2, 2));
}

TEST(AnimationTrackEvaluate, RelativeTracksApplyTheirDisplacementEachTime) {
    CAnimationRecord r = LinearRecord();
    r.linearRotationKeys = {{0, kQuarterZ}, {10, kHalfZ}};  // a quarter turn from the first key
    r.linearScaleKeys = {{0, C3DVector(2, 0, 0)}, {10, C3DVector(4, 0, 0)}};
    const CAnimationTrack relative = Built(r, true);
    ASSERT_TRUE(relative.relative);

    FramePair f;
    CAnimationTrack::Evaluate(relative, 0.0f, &f.child, 31);  // at the first key: no change
    ExpectQuat(f.Rotation(), CQuaternion());
    ExpectVec(f.Position(), C3DVector(1, 1, 1));
    EXPECT_FLOAT_EQ(f.Scale(), 1.0f);

    CAnimationTrack::Evaluate(relative, 10.0f, &f.child, 31);
    CAnimationTrack::Evaluate(relative, 10.0f, &f.child, 31);
    ExpectQuat(f.Rotation(), kHalfZ);  // two quarter turns
    ExpectVec(f.Position(), C3DVector(21, 1, 1));
    EXPECT_FLOAT_EQ(f.Scale(), 4.0f);

    struct Case {
        bool relativeTrack;
        uint32_t flags;
        bool expectAbsolute;
    };
    const Case cases[] = {{true, 0x20 | 2, true}, {false, 0x40 | 2, false}, {true, 0x60 | 2, true},
                          {false, 0x60 | 2, true}, {true, 2, false},          {false, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const CAnimationTrack t = Built(r, c.relativeTrack);
        FramePair g;
        CAnimationTrack::Evaluate(t, 10.0f, &g.child, c.flags);
        ExpectVec(g.Position(), c.expectAbsolute ? C3DVector(10, 0, 0) : C3DVector(11, 1, 1));
    }
}

TEST(AnimationTrackBlend, WeightsBetweenCurrentAndSampledPose) {
    CAnimationRecord r = LinearRecord();
    const CAnimationTrack relative = Built(r, true);
    {
        FramePair f;
        CAnimationTrack::Blend(relative, 10.0f, 0.0f, &f.child, 31);
        ExpectQuat(f.Rotation(), CQuaternion());
        ExpectVec(f.Position(), C3DVector(1, 1, 1));
        EXPECT_FLOAT_EQ(f.Scale(), 1.0f);
    }
    {
        // Weight 1 gives the sampled pose: never applied relatively.
        FramePair f;
        CAnimationTrack::Blend(relative, 10.0f, 1.0f, &f.child, 31 | 0x40);
        ExpectQuat(f.Rotation(), kQuarterZ);
        ExpectVec(f.Position(), C3DVector(10, 0, 0));
        EXPECT_FLOAT_EQ(f.Scale(), 3.0f);
    }
    {
        FramePair f;
        CAnimationTrack::Blend(relative, 10.0f, 0.5f, &f.child, kTrackPosition | kTrackScale);
        ExpectQuat(f.Rotation(), CQuaternion());
        ExpectVec(f.Position(), C3DVector(5.5f, 0.5f, 0.5f));
        EXPECT_FLOAT_EQ(f.Scale(), 2.0f);
    }
    {
        // A blend that would land on a scale of 0 gives 1.
        CAnimationRecord s;
        s.linearScaleKeys = {{0, C3DVector(-1, 0, 0)}};
        FramePair f;
        CAnimationTrack::Blend(Built(s), 0.0f, 0.5f, &f.child, kTrackScale);
        EXPECT_FLOAT_EQ(f.Scale(), 1.0f);
    }
}

}  // namespace
