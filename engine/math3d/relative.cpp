#include "engine/math3d/relative.h"

namespace {

inline float Guard(float scale) { return scale == 0.0f ? 1.0f : scale; }

}  // namespace

CRelativeTransform ComputeRelativeTransform(CFrame* a, CFrame* b, int kind) {
    CRelativeTransform r;
    if (!a->m_worldValid) a->UpdateWorld();
    if (!b->m_worldValid) b->UpdateWorld();
    if (kind == kRelativeRotation) {
        r.rotation.SetQuaternion(a->m_worldRotation.MultiplyConjugate(b->m_worldRotation));
    } else if (kind == kRelativeFull) {
        const float inverseScale = 1.0f / a->m_worldScale;
        const C3DVector d = (b->m_worldPosition - a->m_worldPosition) * inverseScale;
        r.translation = RotateVectorInverse(a->m_worldRotation, d);
        r.rotation.SetQuaternion(a->m_worldRotation.MultiplyConjugate(b->m_worldRotation));
        const float s = b->m_worldScale * inverseScale;
        for (float& e : r.rotation.m) e *= s;
        r.scale = Guard(Guard(b->m_worldScale) * inverseScale);
    }
    return r;
}
