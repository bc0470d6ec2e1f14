// The keyframe track of one node: rotation, position and uniform-scale keys
// at frame times, sampled with linear interpolation (spherical for
// rotations) and written onto a frame's local pose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/frame.h"
#include "engine/scene3d/records.h"

// Flags of Evaluate and Blend. Without any of the three channel bits every
// channel is selected. The node bits are for callers that walk a model.
enum : uint32_t {
    kTrackRotation = 0x01,
    kTrackPosition = 0x02,
    kTrackScale = 0x04,
    kTrackRootNodes = 0x08,
    kTrackOtherNodes = 0x10,
    kTrackForceAbsolute = 0x20,
    kTrackForceRelative = 0x40,
};

class CAnimationTrack {
public:
    struct PositionKey {
        float time = 0.0f;
        C3DVector value;
    };
    struct RotationKey {
        float time = 0.0f;
        CQuaternion value;
    };
    struct ScaleKey {
        float time = 0.0f;
        float value = 1.0f;
    };

    std::string name;  // the node driven
    uint32_t frameCount = 0;
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
    std::vector<ScaleKey> scaleKeys;
    bool relative = false;

    // Fills the track from a record: the spline keys when the record has any,
    // else the linear keys. Only tracks of linear keys honour the relative
    // request. Whatever the track held before is replaced.
    static void BuildFromRecord(const CAnimationRecord& record, CAnimationTrack& track, bool relative);
    // Writes the sampled channels onto the frame's local pose: absolutely,
    // or as the displacement since the first key (relative tracks, 0x40).
    static void Evaluate(const CAnimationTrack& track, float time, CFrame* frame, uint32_t flags);
    // Moves the frame's local pose towards the sampled pose by the weight.
    static void Blend(const CAnimationTrack& track, float time, float weight, CFrame* frame, uint32_t flags);

    // The channels at a time; a channel without keys gives the identity.
    CQuaternion SampleRotation(float time) const;
    C3DVector SamplePosition(float time) const;
    float SampleScale(float time) const;
};
