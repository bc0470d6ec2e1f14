#include "engine/math3d/screen_bounds.h"

#include <cmath>

#include "engine/math3d/relative.h"

namespace {

inline float BoundsGuard(float scale) { return scale == 0.0f ? 1.0f : scale; }

// Truncation toward zero, kept inside the integer range (a pixel bound one
// step further must still be representable); not-a-number gives 0.
int32_t Trunc(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483646;
    if (v <= -2147483520.0f) return -2147483646;
    return static_cast<int32_t>(v);
}

void Extend(CFloatRect& r, float x, float y) {
    if (x < r.minX) r.minX = x;
    if (x > r.maxX) r.maxX = x;
    if (y < r.minY) r.minY = y;
    if (y > r.maxY) r.maxY = y;
}

// Corners numbered by the signs of the three half axes:
// 0 (-,-,+), 1 (+,-,+), 2 (+,+,+), 3 (-,+,+), 4 (-,-,-), 5 (+,-,-), 6 (+,+,-), 7 (-,+,-).
constexpr float kCornerSigns[8][3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1},   {-1, 1, 1},
                                      {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
constexpr int kNeighbours[8][3] = {{1, 3, 4}, {0, 2, 5}, {1, 3, 6}, {0, 2, 7},
                                   {0, 5, 7}, {1, 4, 6}, {2, 5, 7}, {3, 4, 6}};

CScreenBounds BoxBounds(CCamera& camera, CFrame* frame, const COrientedBox& box) {
    CScreenBounds out;
    out.nearestInverseDepth = -kFloatMax;
    const CRelativeTransform x = ComputeRelativeTransform(&camera.m_frame, frame, kRelativeFull);
    const uint32_t k = camera.ClassifyBox(x, box);
    if (k & kClipOutside) return out;

    const C3DVector c = x.rotation.TransformVector(box.centre) + x.translation;
    C3DVector half[3];
    for (int i = 0; i < 3; ++i) half[i] = x.rotation.TransformVector(box.axis[i] * box.extent[i]);
    C3DVector corners[8];
    uint32_t codes[8] = {};
    for (int n = 0; n < 8; ++n) {
        corners[n] = c + half[0] * kCornerSigns[n][0] + half[1] * kCornerSigns[n][1] + half[2] * kCornerSigns[n][2];
        if (k != 0) codes[n] = camera.ClassifyPoint(corners[n]);
    }
    CFloatRect r{kFloatMax, -kFloatMax, kFloatMax, -kFloatMax};
    bool any = false;
    for (int n = 0; n < 8; ++n) {
        if (codes[n] & kClipNear) continue;
        any = true;
        const float w = 1.0f / corners[n].z;
        Extend(r, corners[n].x * w, corners[n].y * w);
        if (w > out.nearestInverseDepth) out.nearestInverseDepth = w;
    }
    if (!any) return out;
    CFloatRect screen{camera.m_focalX * r.minX + camera.m_centerX, camera.m_focalX * r.maxX + camera.m_centerX,
                      camera.m_focalY * r.minY + camera.m_centerY, camera.m_focalY * r.maxY + camera.m_centerY};
    if (k & kClipNear) {
        out.nearestInverseDepth = 1.0f / camera.m_near;
        for (int n = 0; n < 8; ++n) {
            if (!(codes[n] & kClipNear)) continue;
            for (int m : kNeighbours[n])
                if (!(codes[m] & kClipNear)) ExtendRectByNearCut(camera, screen, corners[n], corners[m]);
        }
    }
    out.rect = CRectangle::FromLTRB(Trunc(screen.minX) - 1, Trunc(screen.minY) - 1, Trunc(screen.maxX) + 1,
                                    Trunc(screen.maxY) + 1);
    out.visible = 1;
    return out;
}

bool Overlap(const CRectangle& a, const CRectangle& b) {
    return !(a.bottom < b.top || b.bottom < a.top || b.right < a.left || a.right < b.left);
}

CRectangle Intersection(const CRectangle& a, const CRectangle& b) {
    return CRectangle(a.top > b.top ? a.top : b.top, a.bottom < b.bottom ? a.bottom : b.bottom,
                      a.right < b.right ? a.right : b.right, a.left > b.left ? a.left : b.left);
}

// ProjectViewRect, also telling whether any of the rectangle is in front of T.
CRectangle ViewRect(CCamera& target, CCamera& source, const CRectangle& rect, bool& inFront) {
    const CRelativeTransform x = ComputeRelativeTransform(&target.m_frame, &source.m_frame, kRelativeFull);
    const float xs[4] = {static_cast<float>(rect.left), static_cast<float>(rect.right), static_cast<float>(rect.right),
                         static_cast<float>(rect.left)};
    const float ys[4] = {static_cast<float>(rect.top), static_cast<float>(rect.top), static_cast<float>(rect.bottom),
                         static_cast<float>(rect.bottom)};
    C3DVector corners[4];
    uint32_t codes[4];
    int32_t minX = 2147483647, maxX = -2147483647, minY = 2147483647, maxY = -2147483647;
    auto extend = [&](const C3DVector& s) {
        const int32_t ix = Trunc(s.x), iy = Trunc(s.y);
        if (ix < minX) minX = ix;
        if (ix > maxX) maxX = ix;
        if (iy < minY) minY = iy;
        if (iy > maxY) maxY = iy;
    };
    inFront = false;
    for (int n = 0; n < 4; ++n) {
        corners[n] = x.rotation.TransformVector(source.Unproject(C3DVector(xs[n], ys[n], 0.0001f))) + x.translation;
        codes[n] = target.ClassifyPoint(corners[n]);
        if (codes[n] & kClipNear) continue;
        inFront = true;
        extend(target.Project(corners[n]));
    }
    if (!inFront) return CRectangle();
    for (int n = 0; n < 4; ++n) {
        if (!(codes[n] & kClipNear)) continue;
        for (int m : {(n + 3) % 4, (n + 1) % 4}) {
            if (codes[m] & kClipNear) continue;
            const C3DVector& a = corners[n];
            const C3DVector& b = corners[m];
            const float t = (target.m_near - a.z) / (b.z - a.z);
            extend(target.Project(C3DVector(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), target.m_near)));
        }
    }
    return CRectangle::FromLTRB(minX - 1, minY - 1, maxX + 1, maxY + 1);
}

}  // namespace

void ExtendRectByNearCut(const CCamera& camera, CFloatRect& rect, const C3DVector& a, const C3DVector& b) {
    const float t = (camera.m_near - a.z) / (b.z - a.z);
    const C3DVector s = camera.Project(C3DVector(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), camera.m_near));
    Extend(rect, s.x, s.y);
}

CViewRect ComputeBoxScreenRect(CCamera& camera, CFrame* frame, const COrientedBox& box) {
    const CScreenBounds b = BoxBounds(camera, frame, box);
    return CViewRect{b.rect, b.visible};
}

CScreenBounds ComputeBoxScreenBounds(CCamera& camera, CFrame* frame, const COrientedBox& box) {
    return BoxBounds(camera, frame, box);
}

CSphereScreenBounds ComputeSphereScreenBounds(CCamera& camera, CFrame* frame, const C3DVector& centre, float radius) {
    CFrame& view = camera.m_frame;
    const C3DVector d = view.TransformFromRoot(frame->TransformToRoot(centre));
    const float scale = BoundsGuard(frame->m_worldScale * (1.0f / view.m_worldScale));
    const float r = BoundsGuard((radius == 0.0f ? 1.0f : radius) * scale);
    CSphereScreenBounds out;
    if (camera.ClassifySphere(d, r) & (kClipOutside | kClipNear)) {
        out.nearInverseDepth = 1.0f / camera.m_near;
        out.farInverseDepth = 1.0f / camera.m_far;
        return out;
    }
    const float u = std::sqrt(d.x * d.x + d.z * d.z);
    const float v = std::sqrt(u * u - r * r) / u, s = r / u;
    const C3DVector p1(v * d.x - s * d.z, 0.0f, v * d.z + s * d.x);
    const C3DVector p2(v * d.x + s * d.z, 0.0f, v * d.z - s * d.x);
    const float u2 = std::sqrt(d.y * d.y + d.z * d.z);
    const float v2 = std::sqrt(u2 * u2 - r * r) / u2, s2 = r / u2;
    const C3DVector p3(0.0f, v2 * d.y - s2 * d.z, v2 * d.z + s2 * d.y);
    const C3DVector p4(0.0f, v2 * d.y + s2 * d.z, v2 * d.z - s2 * d.y);
    out.rect = CRectangle(Trunc(camera.Project(p3).y), Trunc(camera.Project(p4).y), Trunc(camera.Project(p2).x),
                          Trunc(camera.Project(p1).x));
    out.nearInverseDepth = 1.0f / (d.z - r);
    out.farInverseDepth = 1.0f / (d.z + r);
    return out;
}

CHit ProjectFramePoint(CCamera& camera, CFrame* frame, const C3DVector& point) {
    const C3DVector p = camera.m_frame.TransformFromRoot(frame->TransformToRoot(point));
    if (camera.ClassifyPoint(p) & kClipNear) return CHit{point, 0};
    return CHit{camera.Project(p), 1};
}

CRectangle ProjectViewRect(CCamera& target, CCamera& source, const CRectangle& rect) {
    bool inFront = false;
    return ViewRect(target, source, rect, inFront);
}

CViewRect ComputeVisibleViewRect(CCamera& p, CCamera& q) {
    // A projection with nothing in front is empty, not the pixel at the origin.
    bool inFront = false;
    const CRectangle a = ViewRect(q, p, p.m_viewport, inFront);
    if (!inFront || !Overlap(a, q.m_viewport)) return CViewRect{};
    const CRectangle b = Intersection(a, q.m_viewport);
    const CRectangle d = ViewRect(p, q, b, inFront);
    if (!inFront || !Overlap(d, p.m_viewport)) return CViewRect{};
    return CViewRect{Intersection(d, p.m_viewport), 1};
}
