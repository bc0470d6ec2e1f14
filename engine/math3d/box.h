#pragma once

#include "engine/core/vector.h"

// An oriented box: centre, bounding-sphere radius, three orthonormal axes and
// the half extents along them (sixteen floats in this order). Every test
// rejects early on the radius, so it must be kept in step with the extents.
struct COrientedBox {
    C3DVector centre;
    float radius = 0.0f;
    C3DVector axis[3];
    float extent[3] = {0.0f, 0.0f, 0.0f};

    COrientedBox() = default;
    COrientedBox(const C3DVector& c, const C3DVector& axis0, const C3DVector& axis1, const C3DVector& axis2,
                 float extent0, float extent1, float extent2);
    // radius = |(extent0, extent1, extent2)|.
    void UpdateRadius();
};

// An axis-aligned box given by its corners.
struct CBoundingBox {
    C3DVector min;
    C3DVector max;
};
