#include "engine/math3d/cube_view.h"

#include <cmath>
#include <numbers>

namespace {

struct FaceDirection {
    C3DVector direction;
    C3DVector up;
};

const FaceDirection kFaceDirections[6] = {
    {C3DVector(0, 0, 1), C3DVector(0, -1, 0)},  {C3DVector(0, 0, -1), C3DVector(0, -1, 0)},
    {C3DVector(0, -1, 0), C3DVector(0, 0, -1)}, {C3DVector(0, 1, 0), C3DVector(0, 0, 1)},
    {C3DVector(-1, 0, 0), C3DVector(0, -1, 0)}, {C3DVector(1, 0, 0), C3DVector(0, -1, 0)},
};

// Truncation toward zero for a value that may be far outside the integer
// range (or not a number): such a value can never fall inside a viewport.
bool Truncate(float v, int32_t& out) {
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

CCubeView::CCubeView(uint32_t faceSize) {
    for (int i = 0; i < 6; ++i) m_faces[i].SetLookAt(kFaceDirections[i].direction, kFaceDirections[i].up);
    const float n = static_cast<float>(faceSize);
    const int last = static_cast<int>(faceSize) - 1;
    const int size = static_cast<int>(faceSize);
    m_camera.SetCenter(n * 0.5f, n * 0.5f);
    m_camera.SetViewport(CRectangle(0, last, last, 0));
    m_camera.SetFieldOfView(static_cast<float>(std::numbers::pi * 0.5012458562850952), size, size, size, size);
    m_camera.SetNear(1.0f);
    m_currentFace = -1;
}

CCamera& CCubeView::SelectFace(int face) {
    if (face != m_currentFace && face >= 0 && face < 6) {
        m_camera.m_frame.SetRotation(CFrame::s_pRootFrame, m_faces[face]);
        m_currentFace = face;
    }
    return m_camera;
}

CCubeFacePoint CCubeView::Pick(CCamera& viewer, int32_t x, int32_t y) {
    // The point at depth 10000 on the pixel's ray, in root coordinates.
    const C3DVector onRay =
        viewer.Unproject(C3DVector(static_cast<float>(x), static_cast<float>(y), 0.0001f));
    const C3DVector world = viewer.m_frame.TransformToRoot(onRay);
    const CRectangle& vp = m_camera.m_viewport;
    for (int i = 0; i < 6; ++i) {
        m_camera.m_frame.SetRotation(CFrame::s_pRootFrame, m_faces[i]);
        m_currentFace = i;
        const C3DVector p = m_camera.m_frame.TransformFromRoot(world);
        if (!(p.z > m_camera.m_near)) continue;
        const C3DVector s = m_camera.Project(p);
        int32_t fx = 0, fy = 0;
        if (!Truncate(s.x, fx) || !Truncate(s.y, fy)) continue;
        if (vp.left <= fx && fx <= vp.right && vp.top <= fy && fy <= vp.bottom) return CCubeFacePoint{fx, fy, i};
    }
    return CCubeFacePoint{x, y, -1};
}
