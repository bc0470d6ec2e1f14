#include "engine/math3d/box.h"

#include <cmath>

COrientedBox::COrientedBox(const C3DVector& c, const C3DVector& axis0, const C3DVector& axis1,
                           const C3DVector& axis2, float extent0, float extent1, float extent2)
    : centre(c), axis{axis0, axis1, axis2}, extent{extent0, extent1, extent2} {
    UpdateRadius();
}

void COrientedBox::UpdateRadius() {
    radius = std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]);
}
