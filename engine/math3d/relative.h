#pragma once

#include "engine/core/frame.h"
#include "engine/core/vector.h"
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
