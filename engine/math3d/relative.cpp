#include "engine/math3d/relative.h"

#include <cstddef>

#include "engine/math3d/box_fit.h"

namespace {

inline float RelativeGuard(float scale) { return scale == 0.0f ? 1.0f : scale; }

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
        r.scale = RelativeGuard(RelativeGuard(b->m_worldScale) * inverseScale);
    }
    return r;
}

namespace {

void EnsureWorld(CFrame* f) {
    if (!f->m_worldValid) f->UpdateWorld();
}

template <typename Map>
CBoundingBox MapCorners(const CBoundingBox& box, Map map) {
    CBoundingBox out = EmptyBoundingBox();
    for (int k = 0; k < 8; ++k) {
        const C3DVector corner((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                               (k & 4) ? box.max.z : box.min.z);
        ExtendBoundingBox(out, map(corner));
    }
    return out;
}

C3DVector ToWorld(CFrame* f, const C3DVector& p) {
    EnsureWorld(f);
    return RotateVector(f->m_worldRotation, p * f->m_worldScale) + f->m_worldPosition;
}

C3DVector ToLocal(CFrame* f, const C3DVector& p) {
    EnsureWorld(f);
    return RotateVectorInverse(f->m_worldRotation, p - f->m_worldPosition) * (1.0f / f->m_worldScale);
}

float NonZero(float e) { return e == 0.0f ? 1.0f : e; }

}  // namespace

CBoundingBox TransformBoxToWorld(CFrame* frame, const CBoundingBox& box) {
    return MapCorners(box, [&](const C3DVector& p) { return ToWorld(frame, p); });
}

CBoundingBox TransformBoxToLocal(CFrame* frame, const CBoundingBox& box) {
    return MapCorners(box, [&](const C3DVector& p) { return ToLocal(frame, p); });
}

CBoundingBox TransformBoxBetweenFrames(CFrame* target, CFrame* source, const CBoundingBox& box) {
    return MapCorners(box, [&](const C3DVector& p) { return ToLocal(target, ToWorld(source, p)); });
}

COrientedBox TransformOrientedBoxToWorld(CFrame* frame, const COrientedBox& box) {
    EnsureWorld(frame);
    COrientedBox out = box;
    for (int i = 0; i < 3; ++i) {
        out.axis[i] = RotateVector(frame->m_worldRotation, box.axis[i]);
        out.extent[i] = RelativeGuard(NonZero(box.extent[i]) * frame->m_worldScale);
    }
    out.centre = ToWorld(frame, box.centre);
    out.UpdateRadius();
    return out;
}

COrientedBox TransformOrientedBoxToLocal(CFrame* frame, const COrientedBox& box) {
    EnsureWorld(frame);
    COrientedBox out = box;
    for (int i = 0; i < 3; ++i) {
        out.axis[i] = RotateVectorInverse(frame->m_worldRotation, box.axis[i]);
        out.extent[i] = RelativeGuard((1.0f / frame->m_worldScale) * NonZero(box.extent[i]));
    }
    out.centre = ToLocal(frame, box.centre);
    out.UpdateRadius();
    return out;
}

COrientedBox TransformOrientedBoxBetweenFrames(CFrame* target, CFrame* source, const COrientedBox& box) {
    EnsureWorld(target);
    EnsureWorld(source);
    COrientedBox out = box;
    for (int i = 0; i < 3; ++i) {
        out.axis[i] = RotateVectorInverse(target->m_worldRotation, RotateVector(source->m_worldRotation, box.axis[i]));
        out.extent[i] =
            RelativeGuard((1.0f / target->m_worldScale) * RelativeGuard(NonZero(box.extent[i]) * source->m_worldScale));
    }
    out.centre = ToLocal(target, ToWorld(source, box.centre));
    out.UpdateRadius();
    return out;
}

COrientedBox ComputeModelBox(CFrame* reference, std::span<CFrame* const> parts, std::span<const uint16_t> counts,
                             std::span<const C3DVector> vertices) {
    CBoundingBox bounds = EmptyBoundingBox();
    size_t next = 0;
    const size_t n = parts.size() < counts.size() ? parts.size() : counts.size();
    for (size_t i = 0; i < n; ++i) {
        if (counts[i] == 0) continue;
        const CRelativeTransform r = ComputeRelativeTransform(reference, parts[i], kRelativeFull);
        for (uint16_t k = 0; k < counts[i] && next < vertices.size(); ++k, ++next) {
            ExtendBoundingBox(bounds, r.rotation.TransformVector(vertices[next]) + r.translation);
        }
    }
    const C3DVector& lo = bounds.min;
    const C3DVector& hi = bounds.max;
    const C3DVector half = (hi - lo) * 0.5f;
    return COrientedBox((lo + hi) * 0.5f, C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), half.x, half.y,
                        half.z);
}
