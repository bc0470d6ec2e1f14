#pragma once

#include "engine/base/frame.h"
#include "engine/base/vector.h"
#include "engine/math3d/rotation.h"

// The mapping from a source frame's coordinates to a target frame's:
// p_target = rotation p_source + translation. The rotation carries the
// relative scale.
struct CRelativeTransform {
    C3DVector translation;
    CMatrix3x3 rotation;
    float scale = 1.0f;
};

enum : int {
    kRelativeRotation = 2,  // rotation only
    kRelativeFull = 7,      // rotation, translation and scale
};

// From source's coordinates to target's; kinds other than 2 and 7 give the
// identity.
CRelativeTransform ComputeRelativeTransform(CFrame* target, CFrame* source, int kind);

#include <cstdint>
#include <span>

#include "engine/math3d/box.h"

// Axis-aligned boxes moved between a frame and the world or two frames: the
// bounds of the eight mapped corners.
CBoundingBox TransformBoxToWorld(CFrame* frame, const CBoundingBox& box);
CBoundingBox TransformBoxToLocal(CFrame* frame, const CBoundingBox& box);
CBoundingBox TransformBoxBetweenFrames(CFrame* target, CFrame* source, const CBoundingBox& box);

// Oriented boxes moved the same way; an extent never comes out as 0.
COrientedBox TransformOrientedBoxToWorld(CFrame* frame, const COrientedBox& box);
COrientedBox TransformOrientedBoxToLocal(CFrame* frame, const COrientedBox& box);
COrientedBox TransformOrientedBoxBetweenFrames(CFrame* target, CFrame* source, const COrientedBox& box);

// The box, along the reference frame's axes, of a model whose vertices are
// stored per part frame: counts[i] vertices of parts[i] follow those of the
// previous part in the vertex array. Parts beyond the vertices are ignored.
COrientedBox ComputeModelBox(CFrame* reference, std::span<CFrame* const> parts, std::span<const uint16_t> counts,
                             std::span<const C3DVector> vertices);
