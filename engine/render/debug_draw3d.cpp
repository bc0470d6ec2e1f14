/*
 * Maps points given in a frame's space into the camera's pixel space and draws debug shapes
 * (points, lines, text, frame axes, boxes, polygons, spheres, normals, planes, tree leaves and
 * other cameras' frustums) as 2D primitives on a surface. Every shape goes through
 * ProjectDebugPoint. A point cut by the near plane, or one that projects to NaN, is dropped, and a
 * line is dropped whole when either end is. A null frame stands for the root frame. Each shape
 * also has an overload without a clip rectangle that clips to the whole surface.
 */
#include "engine/render/debug_draw3d.h"

#include <cmath>
#include <cstdio>

#include "engine/base/quaternion.h"
#include "engine/math3d/aabb_tree.h"

namespace {

// Screen coordinates are held inside this range so that the line drawer's
// doubled differences stay within 32 bits.
constexpr float kScreenLimit = 1.0e8f;

CRectangle WholeSurface(const Halvane::CSurface& surface) {
    // The rectangle is inclusive: a 640 by 480 surface gives 0, 0, 639, 479.
    return CRectangle::FromLTRB(0, 0, surface.width - 1, surface.height - 1);
}

CFrame* OrRoot(CFrame* frame) { return frame != nullptr ? frame : CFrame::s_pRootFrame; }

int32_t ToScreen(float v) {
    if (v > kScreenLimit) v = kScreenLimit;
    if (v < -kScreenLimit) v = -kScreenLimit;
    return static_cast<int32_t>(v);  // toward zero
}

constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

}  // namespace

std::optional<CPixelPoint> ProjectDebugPoint(CCamera& camera, CFrame* frame, const C3DVector& point) {
    CFrame& eye = camera.m_frame;
    CFrame& from = *OrRoot(frame);
    // World transforms are brought up to date on demand, so projecting can modify both frames.
    if (!eye.m_worldValid) eye.UpdateWorld();
    if (!from.m_worldValid) from.UpdateWorld();
    // Local to world goes scale, then rotate, then translate: scale 2 at position (1, 0, 0) with
    // no rotation maps (1, 0, 0) to (3, 0, 0).
    const C3DVector world = from.m_worldPosition + RotateVector(from.m_worldRotation, point * from.m_worldScale);
    // The inverse steps run in reverse order (subtract the eye position, rotate back, then undo
    // the eye's scale), which gives the point in camera space.
    const C3DVector local =
        RotateVectorInverse(eye.m_worldRotation, world - eye.m_worldPosition) * (1.0f / eye.m_worldScale);
    // A point cut by the near plane is rejected instead of clipped, so any line or box edge that
    // touches it goes undrawn.
    if ((camera.ClassifyPoint(local) & kClipNear) != 0) return std::nullopt;
    const C3DVector screen = camera.Project(local);
    if (std::isnan(screen.x) || std::isnan(screen.y)) return std::nullopt;
    return CPixelPoint{ToScreen(screen.x), ToScreen(screen.y)};
}

void DrawPoint3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& point,
                 const CRectangle& clip, const uint32_t& colour) {
    if (const auto p = ProjectDebugPoint(camera, frame, point)) PutPixel(surface, *p, clip, colour);
}
void DrawPoint3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& point,
                 const uint32_t& colour) {
    DrawPoint3D(surface, camera, frame, point, WholeSurface(surface), colour);
}

void DrawLine3D(Halvane::CSurface& surface, CCamera& camera, CFrame* fromFrame, const C3DVector& from,
                CFrame* toFrame, const C3DVector& to, const CRectangle& clip, const uint32_t& colour) {
    // When the first end is rejected, the second is never projected.
    const auto a = ProjectDebugPoint(camera, fromFrame, from);
    if (!a) return;
    const auto b = ProjectDebugPoint(camera, toFrame, to);
    if (!b) return;
    DrawLine(surface, *a, *b, clip, colour);
}
void DrawLine3D(Halvane::CSurface& surface, CCamera& camera, CFrame* fromFrame, const C3DVector& from,
                CFrame* toFrame, const C3DVector& to, const uint32_t& colour) {
    DrawLine3D(surface, camera, fromFrame, from, toFrame, to, WholeSurface(surface), colour);
}
void DrawLine3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& from,
                const C3DVector& to, const CRectangle& clip, const uint32_t& colour) {
    // Both ends are taken in the same frame.
    DrawLine3D(surface, camera, frame, from, frame, to, clip, colour);
}
void DrawLine3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& from,
                const C3DVector& to, const uint32_t& colour) {
    DrawLine3D(surface, camera, frame, from, frame, to, WholeSurface(surface), colour);
}

void DrawText3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& point, const char* text,
                const CRectangle& clip, const uint32_t& colour) {
    // Null text is rejected before any projection work.
    if (text == nullptr) return;
    if (const auto p = ProjectDebugPoint(camera, frame, point)) DrawText(surface, *p, text, clip, colour);
}
void DrawText3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& point, const char* text,
                const uint32_t& colour) {
    DrawText3D(surface, camera, frame, point, text, WholeSurface(surface), colour);
}

void DrawFrameAxes(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const char* label,
                   const CRectangle& clip) {
    // The axes are 10 units long in the frame's own units, so they scale with the frame's world
    // scale. All four points must project, or nothing is drawn, not even the label.
    const auto origin = ProjectDebugPoint(camera, frame, C3DVector(0, 0, 0));
    const auto x = ProjectDebugPoint(camera, frame, C3DVector(10, 0, 0));
    const auto y = ProjectDebugPoint(camera, frame, C3DVector(0, 10, 0));
    const auto z = ProjectDebugPoint(camera, frame, C3DVector(0, 0, 10));
    if (!origin || !x || !y || !z) return;
    const uint32_t red = 0xFFFF0000u;
    const uint32_t green = CColor32(0, 255, 0, 255);
    const uint32_t blue = CColor32(0, 0, 255, 255);
    const uint32_t white = 0xFFFFFFFFu;
    DrawLine(surface, *origin, *x, clip, red);
    DrawLine(surface, *origin, *y, clip, green);
    DrawLine(surface, *origin, *z, clip, blue);
    if (label != nullptr) DrawText(surface, *origin, label, clip, white);
}
void DrawFrameAxes(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const char* label) {
    DrawFrameAxes(surface, camera, frame, label, WholeSurface(surface));
}

namespace {

// Corners numbered by bits: bit 0 picks the second x (or +axis 0), bit 1 the
// second y, bit 2 the second z. Two opposite faces (bit 2 clear, then set)
// and the four edges joining them.
void DrawCorners(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector corners[8],
                 const CRectangle& clip, const uint32_t& colour) {
    // The order 0, 1, 3, 2 walks a face's corners around its edge and never across a diagonal:
    // (min x, min y), (max x, min y), (max x, max y), (min x, max y).
    static const int kLoop[4] = {0, 1, 3, 2};
    // Face 0 uses corners 0 to 3 and face 1 uses corners 4 to 7.
    for (int face = 0; face < 2; ++face) {
        for (int k = 0; k < 4; ++k) {
            DrawLine3D(surface, camera, frame, corners[kLoop[k] + 4 * face], corners[kLoop[(k + 1) % 4] + 4 * face],
                       clip, colour);
        }
    }
    // Corner k and k + 4 differ only in bit 2, so these are the four edges between the faces,
    // twelve edges in all.
    for (int k = 0; k < 4; ++k) DrawLine3D(surface, camera, frame, corners[kLoop[k]], corners[kLoop[k] + 4], clip, colour);
}

}  // namespace

void DrawBox3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const COrientedBox& box,
               const CRectangle& clip, const uint32_t& colour) {
    C3DVector corners[8];
    for (int i = 0; i < 8; ++i) {
        C3DVector c = box.centre;
        for (int axis = 0; axis < 3; ++axis) {
            // Bit `axis` of i picks the sign: i = 5 gives centre + axis0·e0 − axis1·e1 + axis2·e2.
            const float sign = (i >> axis) & 1 ? 1.0f : -1.0f;
            c = c + box.axis[axis] * (sign * box.extent[axis]);
        }
        corners[i] = c;
    }
    DrawCorners(surface, camera, frame, corners, clip, colour);
}
void DrawBox3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const COrientedBox& box,
               const uint32_t& colour) {
    DrawBox3D(surface, camera, frame, box, WholeSurface(surface), colour);
}

void DrawAABB3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CBoundingBox& box,
                const CRectangle& clip, const uint32_t& colour) {
    C3DVector corners[8];
    for (int i = 0; i < 8; ++i) {
        // i = 6 gives (min.x, max.y, max.z).
        corners[i] = C3DVector(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                               i & 4 ? box.max.z : box.min.z);
    }
    DrawCorners(surface, camera, frame, corners, clip, colour);
}
void DrawAABB3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CBoundingBox& box,
                const uint32_t& colour) {
    DrawAABB3D(surface, camera, frame, box, WholeSurface(surface), colour);
}

void DrawPolygons3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, std::span<const C3DVector> vertices,
                    std::span<const CDebugPolygon> polygons, const CRectangle& clip, const uint32_t& colour) {
    for (const CDebugPolygon& polygon : polygons) {
        const size_t n = polygon.size();
        // Each polygon is closed, with its last index joined to its first. An out-of-range index
        // skips only the edges that use it. A one-vertex polygon draws a zero-length line, and an
        // empty one draws nothing because the loop never reaches the modulo.
        for (size_t k = 0; k < n; ++k) {
            const uint32_t a = polygon[k];
            const uint32_t b = polygon[(k + 1) % n];
            if (a >= vertices.size() || b >= vertices.size()) continue;
            DrawLine3D(surface, camera, frame, vertices[a], vertices[b], clip, colour);
        }
    }
}
void DrawPolygons3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, std::span<const C3DVector> vertices,
                    std::span<const CDebugPolygon> polygons, const uint32_t& colour) {
    DrawPolygons3D(surface, camera, frame, vertices, polygons, WholeSurface(surface), colour);
}

void DrawSphere3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& centre, float radius,
                  const uint32_t& colour) {
    const uint32_t white = 0xFFFFFFFFu;
    // The centre is drawn in white whatever `colour` is.
    DrawPoint3D(surface, camera, frame, centre, white);
    // 18 longitudes by 9 latitudes give 162 sampled points and no lines. theta runs from 0 to 160
    // degrees, so sin(t) is never negative and every sample lies on the z ≥ 0 side of the centre.
    for (int phi = 0; phi < 360; phi += 20) {
        for (int theta = 0; theta < 180; theta += 20) {
            const float p = static_cast<float>(phi) * kDegrees;
            const float t = static_cast<float>(theta) * kDegrees;
            const C3DVector offset(std::cos(p) * std::cos(t), std::sin(p) * std::cos(t), std::sin(t));
            DrawPoint3D(surface, camera, frame, centre + offset * radius, colour);
        }
    }
}

void DrawNormal3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& n, const C3DVector& p,
                  const CRectangle& clip, const uint32_t& colour) {
    // The normal is drawn as a 15-unit line from p, followed by a cross of two 10-unit lines
    // through p perpendicular to n.
    DrawLine3D(surface, camera, frame, p, p + n * 15.0f, clip, colour);
    // u is perpendicular to n, because their dot product is n.x·n.z − n.z·n.x = 0. u is not
    // normalised, so the cross's arms shrink as n turns toward the y axis.
    C3DVector u(n.z, 0.0f, -n.x);
    // For n = (0, 1, 0), u is zero and is replaced by (0, 0, 1); v then comes out as (−1, 0, 0),
    // so the arms lie along z and x.
    if (Length(u) < 0.00001f) u = C3DVector(0.0f, -n.z, n.y);
    const C3DVector v = Cross(u, n);
    DrawLine3D(surface, camera, frame, p - u * 5.0f, p + u * 5.0f, clip, colour);
    DrawLine3D(surface, camera, frame, p - v * 5.0f, p + v * 5.0f, clip, colour);
}
void DrawNormal3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& direction,
                  const C3DVector& point, const uint32_t& colour) {
    DrawNormal3D(surface, camera, frame, direction, point, WholeSurface(surface), colour);
}

void DrawPlane3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CPlane& plane,
                 const CRectangle& clip, const uint32_t& colour) {
    // The plane is shown as its normal placed at the point normal × distance.
    DrawNormal3D(surface, camera, frame, plane.normal, plane.normal * plane.distance, clip, colour);
}
void DrawPlane3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CPlane& plane,
                 const uint32_t& colour) {
    DrawPlane3D(surface, camera, frame, plane, WholeSurface(surface), colour);
}
void DrawPlaneList3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, std::span<const CPlane> planes,
                     const CRectangle& clip, const uint32_t& colour) {
    for (const CPlane& plane : planes) DrawPlane3D(surface, camera, frame, plane, clip, colour);
}
void DrawPlaneList3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, std::span<const CPlane> planes,
                     const uint32_t& colour) {
    DrawPlaneList3D(surface, camera, frame, planes, WholeSurface(surface), colour);
}

namespace {

// Depth first, child 0 first, without recursion: each leaf's box in red
// (drawBox), then its entry count in white at the box's centre.
template <class Node, class DrawBox, class Centre, class Count>
void DrawTreeLeaves(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const Node* root,
                    const CRectangle& clip, DrawBox drawBox, Centre centre, Count count) {
    std::vector<const Node*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (!node->IsLeaf()) {
            // Child 1 is pushed before child 0, so child 0 is popped and drawn first; a null child
            // 1 is skipped.
            if (node->child[1]) pending.push_back(node->child[1].get());
            pending.push_back(node->child[0].get());
            continue;
        }
        // Leaf boxes are always red and counts always white, whatever colour the tree callers were
        // given.
        drawBox(*node, 0xFFFF0000u);
        char text[16];
        // Sixteen bytes hold any int in decimal with its sign and terminator.
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(count(*node)));
        DrawText3D(surface, camera, frame, centre(*node), text, clip, 0xFFFFFFFFu);
    }
}

}  // namespace

void DrawAABBTree3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CAABBTree& tree,
                    const CRectangle& clip, const uint32_t& /*colour*/) {
    DrawTreeLeaves(
        surface, camera, frame, tree.root.get(), clip,
        [&](const CAABBTreeNode& node, uint32_t colour) { DrawAABB3D(surface, camera, frame, node.box, clip, colour); },
        [](const CAABBTreeNode& node) { return (node.box.min + node.box.max) * 0.5f; },
        [](const CAABBTreeNode& node) { return static_cast<const CAABBTreeLeaf&>(node).faces.size(); });
}
void DrawAABBTree3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CAABBTree& tree,
                    const uint32_t& colour) {
    DrawAABBTree3D(surface, camera, frame, tree, WholeSurface(surface), colour);
}

void DrawOBBTree3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const COBBTree& tree,
                   const CRectangle& clip, const uint32_t& /*colour*/) {
    DrawTreeLeaves(
        surface, camera, frame, tree.root.get(), clip,
        [&](const COBBTreeNode& node, uint32_t colour) { DrawBox3D(surface, camera, frame, node.box, clip, colour); },
        [](const COBBTreeNode& node) { return node.box.centre; },
        [](const COBBTreeNode& node) { return node.entries.size(); });
}
void DrawOBBTree3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const COBBTree& tree,
                   const uint32_t& colour) {
    DrawOBBTree3D(surface, camera, frame, tree, WholeSurface(surface), colour);
}

void DrawCameraFrustum3D(Halvane::CSurface& surface, CCamera& camera, CCamera& other, const CRectangle& clip,
                         const uint32_t& colour) {
    CFrame* frame = &other.m_frame;
    // The other camera's axes and name use the whole surface, not `clip`.
    DrawFrameAxes(surface, camera, frame, other.m_name.c_str(), WholeSurface(surface));
    const CRectangle& v = other.m_viewport;
    // The corners run top-left, top-right, bottom-right, bottom-left, so k and (k + 1) % 4 always
    // form an edge.
    const float xs[4] = {float(v.left), float(v.right), float(v.right), float(v.left)};
    const float ys[4] = {float(v.top), float(v.top), float(v.bottom), float(v.bottom)};
    C3DVector far[4];
    switch (other.GetMode()) {
        case kCameraPerspective:
        case kCameraOrthographic: {
            const float depth = 1.0f / other.m_far;
            // The four viewport corners, unprojected with 1 / m_far as their depth value, form one
            // rectangle joined edge to edge in the other camera's frame.
            for (int k = 0; k < 4; ++k) far[k] = other.Unproject(xs[k], ys[k], depth);
            for (int k = 0; k < 4; ++k) DrawLine3D(surface, camera, frame, far[k], far[(k + 1) % 4], clip, colour);
            if (other.GetMode() == kCameraPerspective) {
                // Lines from the frame's origin to the four corners make a pyramid.
                for (int k = 0; k < 4; ++k) DrawLine3D(surface, camera, frame, C3DVector(), far[k], clip, colour);
            } else {
                C3DVector near[4];
                // The second rectangle keeps the same x and y at z 0, so the two rectangles and
                // their four joining edges form a box.
                for (int k = 0; k < 4; ++k) near[k] = C3DVector(far[k].x, far[k].y, 0.0f);
                for (int k = 0; k < 4; ++k) {
                    DrawLine3D(surface, camera, frame, near[k], near[(k + 1) % 4], clip, colour);
                    DrawLine3D(surface, camera, frame, near[k], far[k], clip, colour);
                }
            }
            break;
        }
        case kCameraProjector:
        case kCameraProjectorKeep: {
            for (int k = 0; k < 4; ++k) {
                // A viewport x of 0 with centre 320 and focal 320 gives −1. The rectangle lies at
                // z 0, and each corner is joined to m_projectorPoint.
                far[k] = C3DVector((xs[k] - other.m_centerX) / other.m_focalX, (ys[k] - other.m_centerY) / other.m_focalY,
                                   0.0f);
            }
            for (int k = 0; k < 4; ++k) {
                DrawLine3D(surface, camera, frame, far[k], far[(k + 1) % 4], clip, colour);
                DrawLine3D(surface, camera, frame, far[k], other.m_projectorPoint, clip, colour);
            }
            break;
        }
        // Other modes draw only the axes and the name.
        default:
            break;
    }
}
void DrawCameraFrustum3D(Halvane::CSurface& surface, CCamera& camera, CCamera& other, const uint32_t& colour) {
    DrawCameraFrustum3D(surface, camera, other, WholeSurface(surface), colour);
}
