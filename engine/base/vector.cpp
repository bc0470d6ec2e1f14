/*
 * Computes a vector's length and a unit-length copy; a zero vector is returned unchanged.
 */
#include "engine/base/vector.h"

#include <cmath>

float Length(const C3DVector& v) { return std::sqrt(LengthSquared(v)); }

C3DVector C3DVector::GetNormalized() const {
    const float length = Length(*this);
    if (length == 0.0f) return *this;
    return *this * (1.0f / length);
}
