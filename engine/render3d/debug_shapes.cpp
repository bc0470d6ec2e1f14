#include "engine/render3d/debug_shapes.h"

#include <cmath>

#include "engine/render/immediate.h"
#include "engine/render/render_state.h"

namespace {

enum : int32_t { kPoints = 1, kLines = 2, kLineStrip = 3, kLineLoop = 4, kTriangles = 5, kFan = 7 };

// The full turn as the circles step it: slightly below two pi.
constexpr float kTurn = 6.283184f;
constexpr float kPlaneHalf = 20.0f;

void Emit(const C3DVector& v) { Vertex(v.x, v.y, v.z); }

// The eight corners of a box given by its centre and three half axes, corner
// k at centre +/- each axis by bits 0, 1 and 2 of k.
void BoxCorners(const C3DVector& centre, const C3DVector axes[3], C3DVector out[8]) {
    for (int k = 0; k < 8; ++k) {
        out[k] = centre;
        for (int a = 0; a < 3; ++a) out[k] = out[k] + ((k >> a & 1) ? axes[a] : -axes[a]);
    }
}

// The twelve edges between corners that differ in one bit.
void DrawWireEdges(const C3DVector c[8]) {
    Begin(kLines);
    for (int k = 0; k < 8; ++k)
        for (int a = 0; a < 3; ++a)
            if (!(k >> a & 1)) {
                Emit(c[k]);
                Emit(c[k | 1 << a]);
            }
    End();
}

void DrawBoxCorners(const C3DVector c[8], const C3DVector axes[3], bool solid) {
    if (!solid) {
        DrawWireEdges(c);
        return;
    }
    // Each face: the corners with bit a fixed, in an order around the face.
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3, d = (a + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            const C3DVector n = Length(axes[a]) > 0.0f ? axes[a] * ((side ? 1.0f : -1.0f) / Length(axes[a]))
                                                            : C3DVector();
            Normal(n.x, n.y, n.z);
            Begin(kFan);
            const int base = side << a;
            Emit(c[base]);
            Emit(c[base | 1 << b]);
            Emit(c[base | 1 << b | 1 << d]);
            Emit(c[base | 1 << d]);
            End();
        }
    }
}

}  // namespace

std::vector<float> DebugCircleAngles(int32_t segments) {
    std::vector<float> angles;
    if (segments <= 0) return angles;
    const float step = kTurn / float(segments);
    for (float a = 0.0f; a + step <= step + kTurn; a += step) angles.push_back(a);
    return angles;
}

void DrawScreenRect(const CRectangle& r, float z, bool filled) {
    const float left = float(r.left), top = float(r.top), right = float(r.right), bottom = float(r.bottom);
    Begin(filled ? kFan : kLineLoop);
    TexCoord(0, 0.0f, 0.0f);
    Vertex(left, top, z);
    TexCoord(0, 0.0f, 1.0f);
    Vertex(left, bottom, z);
    TexCoord(0, 1.0f, 1.0f);
    Vertex(right, bottom, z);
    TexCoord(0, 1.0f, 0.0f);
    Vertex(right, top, z);
    End();
}

void DrawDebugPoint(const C3DVector& point) {
    Begin(kPoints);
    Emit(point);
    End();
}

void DrawDebugLine(const C3DVector& a, const C3DVector& b) {
    Begin(kLines);
    Emit(a);
    Emit(b);
    End();
}

void DrawDebugEllipsoid(const C3DVector& c, const C3DVector& r, int32_t segments) {
    const std::vector<float> angles = DebugCircleAngles(segments);
    for (int circle = 0; circle < 3; ++circle) {
        Begin(kLineStrip);
        for (float a : angles) {
            const float cs = std::cos(a), sn = std::sin(a);
            if (circle == 0) Vertex(c.x + r.x * cs, c.y + r.y * sn, c.z);
            if (circle == 1) Vertex(c.x, c.y + r.y * cs, c.z + r.z * sn);
            if (circle == 2) Vertex(c.x + r.x * cs, c.y, c.z + r.z * sn);
        }
        End();
    }
    Begin(kLines);
    Vertex(c.x - r.x, c.y, c.z);
    Vertex(c.x + r.x, c.y, c.z);
    Vertex(c.x, c.y - r.y, c.z);
    Vertex(c.x, c.y + r.y, c.z);
    Vertex(c.x, c.y, c.z - r.z);
    Vertex(c.x, c.y, c.z + r.z);
    End();
}

void DrawDebugSphere(const C3DVector& centre, float radius, int32_t segments) {
    DrawDebugEllipsoid(centre, C3DVector(radius, radius, radius), segments);
}

void DrawDebugBox(const COrientedBox& box, bool solid) {
    const C3DVector axes[3] = {box.axis[0] * box.extent[0], box.axis[1] * box.extent[1], box.axis[2] * box.extent[2]};
    C3DVector corners[8];
    BoxCorners(box.centre, axes, corners);
    DrawBoxCorners(corners, axes, solid);
}

void DrawDebugAABB(float minX, float minY, float minZ, float maxX, float maxY, float maxZ, bool solid) {
    const C3DVector centre((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f);
    const C3DVector axes[3] = {C3DVector((maxX - minX) * 0.5f, 0, 0), C3DVector(0, (maxY - minY) * 0.5f, 0),
                               C3DVector(0, 0, (maxZ - minZ) * 0.5f)};
    C3DVector corners[8];
    BoxCorners(centre, axes, corners);
    DrawBoxCorners(corners, axes, solid);
}

void DrawDebugAxes(float length) {
    PushRenderState(false);
    SetColorOverride(false);
    Begin(kLines);
    const C3DVector ends[3] = {C3DVector(length, 0, 0), C3DVector(0, length, 0), C3DVector(0, 0, length)};
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int a = 0; a < 3; ++a) {
        Color(CColor32(colours[a]));
        Vertex(0, 0, 0);
        Color(CColor32(colours[a]));
        Emit(ends[a]);
    }
    End();
    PopRenderState();
}

void DrawDebugPlane(const CPlane& plane, bool solid) {
    const C3DVector n = plane.normal;
    const C3DVector centre = n * plane.distance;
    C3DVector t1, t2;
    if (n.x == 0.0f && n.y == 0.0f) {  // (0, 0, +/-1)
        t1 = C3DVector(1, 0, 0);
        t2 = C3DVector(0, 1, 0);
    } else if (n.x == 0.0f && n.z == 0.0f) {  // (0, +/-1, 0)
        t1 = C3DVector(1, 0, 0);
        t2 = C3DVector(0, 0, 1);
    } else {
        t1 = Cross(n, C3DVector(0, 0, 1));
        t1 = t1 * (1.0f / Length(t1));
        t2 = Cross(n, t1);
    }
    const C3DVector corners[4] = {centre + (t1 + t2) * kPlaneHalf, centre + (t2 - t1) * kPlaneHalf,
                                  centre - (t1 + t2) * kPlaneHalf, centre + (t1 - t2) * kPlaneHalf};
    Color(CColor32(0xFFFFFFFFu));
    if (solid) {
        Normal(n.x, n.y, n.z);
        Begin(kFan);
        for (int k = 0; k < 4; ++k) Emit(corners[k]);
        End();
        Normal(-n.x, -n.y, -n.z);
        Begin(kFan);
        for (int k = 3; k >= 0; --k) Emit(corners[k]);
        End();
    } else {
        Begin(kLineLoop);
        for (int k = 0; k < 4; ++k) Emit(corners[k]);
        End();
    }
    Begin(kLines);
    Color(CColor32(0xFF0000FFu));
    Emit(centre);
    Color(CColor32(0xFF0000FFu));
    Emit(centre + n * kPlaneHalf);
    End();
    Color(CColor32(0xFFFFFFFFu));
}

void DrawDebugPlanes(const CPlane* planes, int32_t count, bool solid) {
    for (int32_t i = 0; planes && i < count; ++i) DrawDebugPlane(planes[i], solid);
}

void DrawDebugFrustum(const CCamera& camera, float farDistance, bool solid) {
    const float nearDistance = camera.m_near;
    const float far = farDistance == 0.0f ? camera.m_far : farDistance;
    const float scale = camera.GetMode() == kCameraPerspective && nearDistance != 0.0f ? far / nearDistance : 1.0f;
    C3DVector c[8];
    const float xs[2] = {camera.m_nearWindowLeft, camera.m_nearWindowRight};
    const float ys[2] = {camera.m_nearWindowTop, camera.m_nearWindowBottom};
    for (int k = 0; k < 8; ++k) {
        const bool farSide = k >> 2 & 1;
        const float s = farSide ? scale : 1.0f;
        c[k] = C3DVector(xs[k & 1] * s, ys[k >> 1 & 1] * s, farSide ? far : nearDistance);
    }
    if (!solid) {
        DrawWireEdges(c);
        return;
    }
    // Six sides, two triangles each.
    static const int kSides[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    Begin(kTriangles);
    for (const auto& side : kSides) {
        for (int k : {0, 1, 2}) Emit(c[side[k]]);
        for (int k : {0, 2, 3}) Emit(c[side[k]]);
    }
    End();
}

void DrawDebugIndexed(int32_t count, const C3DVector* points, const uint16_t* indices) {
    Begin(kTriangles);
    for (int32_t i = 0; points && indices && i < count; ++i) Emit(points[indices[i]]);
    End();
}

void DrawDebugNormals(int32_t count, const C3DVector* points, const C3DVector* normals, float scale) {
    Begin(kLines);
    for (int32_t i = 0; points && normals && i < count; ++i) {
        Emit(points[i]);
        Emit(points[i] + normals[i] * scale);
    }
    End();
}
