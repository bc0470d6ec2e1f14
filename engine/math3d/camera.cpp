#include "engine/math3d/camera.h"

#include <cmath>

#include "engine/scene3d/records.h"

namespace {

inline float CameraGuard(float scale) { return scale == 0.0f ? 1.0f : scale; }

inline float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

CCamera::CCamera() {
    m_near = 1.0f;
    m_far = 32000.0f;
    m_flags = kCameraPerspective;
    SetFieldOfView(kDefaultFieldOfView, 640, 480, 4, 3);
}

void CCamera::SetNear(float zNear) {
    m_near = zNear < 1.0f ? 1.0f : zNear;
    UpdateFrustum();
}

void CCamera::SetFar(float zFar) {
    m_far = zFar;
    m_farSetting = zFar;
    UpdateFrustum();
}

void CCamera::SetCenter(float x, float y) {
    m_centerX = x;
    m_centerY = y;
    UpdateFrustum();
}

void CCamera::SetFocal(float x, float y) {
    m_focalX = x;
    m_focalY = y;
    UpdateFrustum();
}

void CCamera::SetProjectorPoint(const C3DVector& p) {
    m_projectorPoint = p;
    UpdateFrustum();
}

void CCamera::SetFlags(int flags) {
    m_flags = flags;
    UpdateFocal();
}

void CCamera::SetWidth(int width) {
    m_width = width;
    UpdateFocal();
}

void CCamera::SetHeight(int height) {
    m_height = height;
    UpdateFocal();
}

void CCamera::SetAspectWidth(int aspectWidth) {
    m_aspectWidth = aspectWidth;
    UpdateFocal();
}

void CCamera::SetAspectHeight(int aspectHeight) {
    m_aspectHeight = aspectHeight;
    UpdateFocal();
}

void CCamera::SetFieldOfView(float fov, int width, int height, int aspectWidth, int aspectHeight) {
    m_fieldOfView = fov;
    if (width != -1) {
        m_width = width;
        m_height = height;
        m_aspectWidth = aspectWidth;
        m_aspectHeight = aspectHeight;
    }
    UpdateFocal();
}

void CCamera::SetViewport(const CRectangle& viewport) {
    m_viewport = viewport;
    UpdateFocal();
}

void CCamera::FitToScreen(int width, int height) {
    const int oldWidth = m_width, oldHeight = m_height;
    if (oldWidth <= 0 || oldHeight <= 0 || width <= 0 || height <= 0) return;
    if (oldWidth == width && oldHeight == height) return;
    const float sx = static_cast<float>(width) / static_cast<float>(oldWidth);
    const float sy = static_cast<float>(height) / static_cast<float>(oldHeight);
    const CRectangle& v = m_viewport;
    const CRectangle viewport =
        v == CRectangle::FromLTRB(0, 0, oldWidth - 1, oldHeight - 1)
            ? CRectangle::FromLTRB(0, 0, width - 1, height - 1)
            : CRectangle::FromLTRB(static_cast<int32_t>(static_cast<float>(v.left) * sx),
                                   static_cast<int32_t>(static_cast<float>(v.top) * sy),
                                   static_cast<int32_t>(static_cast<float>(v.right + 1) * sx) - 1,
                                   static_cast<int32_t>(static_cast<float>(v.bottom + 1) * sy) - 1);
    // An aspect that was the screen's own follows the screen.
    const bool screenAspect = m_aspectWidth == oldWidth && m_aspectHeight == oldHeight;
    m_centerX *= sx;
    m_centerY *= sy;
    m_viewport = viewport;
    SetFieldOfView(m_fieldOfView, width, height, screenAspect ? width : m_aspectWidth,
                   screenAspect ? height : m_aspectHeight);
}

void CCamera::SetFromRecord(const CCameraRecord& record) {
    SetFieldOfView(record.fieldOfView, -1, -1, 4, 3);
    SetNear(record.nearDistance);
    SetFar(record.farDistance);
    m_frame.SetRotation(CFrame::s_pRootFrame, record.rotation);
    m_frame.SetPosition(CFrame::s_pRootFrame, record.position);
    m_name = record.name;
}

void CCamera::UpdateFocal() {
    const int mode = GetMode();
    if (mode == kCameraPerspective || mode == kCameraOrthographic) {
        const float half = 2.0f * std::tan(m_fieldOfView / 2.0f);
        m_focalX = mode == kCameraPerspective ? static_cast<float>(m_width) / half : 1.0f / half;
        const float ratio = static_cast<float>(m_width) / static_cast<float>(m_height);
        const float aspect = static_cast<float>(m_aspectWidth) / static_cast<float>(m_aspectHeight);
        m_focalY = m_focalX * (ratio / aspect);
    }
    UpdateFrustum();
}

void CCamera::UpdateFrustum() {
    m_inverseFocalX = 1.0f / m_focalX;
    m_inverseFocalY = 1.0f / m_focalY;
    const int mode = GetMode();
    const float left = static_cast<float>(m_viewport.left);
    const float right = static_cast<float>(m_viewport.right);
    const float top = static_cast<float>(m_viewport.top);
    const float bottom = static_cast<float>(m_viewport.bottom);
    if (mode == kCameraPerspective) {
        // The viewport grown by one pixel on every side.
        m_slopeLeft = (left - m_centerX - 1.0f) / m_focalX;
        m_slopeRight = (right - m_centerX + 1.0f) / m_focalX;
        m_slopeTop = (top - m_centerY - 1.0f) / m_focalY;
        m_slopeBottom = (bottom - m_centerY + 1.0f) / m_focalY;
        m_normalLeft = C3DVector(-1.0f, 0.0f, m_slopeLeft).GetNormalized();
        m_normalRight = C3DVector(1.0f, 0.0f, -m_slopeRight).GetNormalized();
        m_normalTop = C3DVector(0.0f, -1.0f, m_slopeTop).GetNormalized();
        m_normalBottom = C3DVector(0.0f, 1.0f, -m_slopeBottom).GetNormalized();
    } else if (mode == kCameraProjector || mode == kCameraProjectorKeep) {
        const C3DVector& p = m_projectorPoint;
        if (mode == kCameraProjector) m_far = p.z - m_farSetting;
        const C3DVector s(p.x - (left - m_centerX) / m_focalX, p.y - (top - m_centerY) / m_focalY, p.z);
        const C3DVector e(p.x - (right - m_centerX) / m_focalX, p.y - (bottom - m_centerY) / m_focalY, p.z);
        m_normalLeft = C3DVector(-s.z, 0.0f, s.x).GetNormalized();
        m_normalTop = C3DVector(0.0f, -s.z, s.y).GetNormalized();
        m_normalRight = C3DVector(e.z, 0.0f, -e.x).GetNormalized();
        m_normalBottom = C3DVector(0.0f, e.z, -e.y).GetNormalized();
    }
    // The depth scale uses the near distance before it is clamped.
    m_depthScale = m_far / (m_far - m_near);
    m_depthScaleNear = m_depthScale * m_near;
    if (m_near <= 1.0f) m_near = 1.0f;
    const float t = m_near * std::tan(m_fieldOfView / 2.0f);
    const float r = static_cast<float>(m_width) / static_cast<float>(m_height);
    m_nearWindowRight = t;
    m_nearWindowLeft = -t;
    m_nearWindowBottom = t / r;
    m_nearWindowTop = -t / r;
}

CMatrix CCamera::GetProjectionMatrix() const {
    const float left = m_mirrored ? m_nearWindowRight : m_nearWindowLeft;
    const float right = m_mirrored ? m_nearWindowLeft : m_nearWindowRight;
    CMatrix m(left, m_nearWindowTop, right, m_nearWindowBottom, m_near, m_far, 9);
    if (m_clipPlaneEnabled) {
        // Oblique near plane: the clip plane becomes the near plane.
        const float a = m_clipPlane[0], b = m_clipPlane[1], c = m_clipPlane[2], d = m_clipPlane[3];
        const float k = 1.0f / (Sign(a) / m[0] * a + Sign(b) / m[5] * b + (1.0f - m[10]) / m[14] * d + c);
        m[2] = a * k;
        m[6] = b * k;
        m[10] = c * k;
        m[14] = d * k;
    }
    return m;
}

C3DVector CCamera::Project(const C3DVector& p) const {
    switch (GetMode()) {
        case kCameraPerspective:
            return C3DVector(p.x * m_focalX / p.z + m_centerX, p.y * m_focalY / p.z + m_centerY, 1.0f / p.z);
        case kCameraOrthographic:
            return C3DVector(p.x * m_focalX + m_centerX, p.y * m_focalY + m_centerY, 1.0f / p.z);
        case kCameraProjector:
        case kCameraProjectorKeep: {
            const C3DVector& q = m_projectorPoint;
            const float a = p.z / (p.z - q.z);
            return C3DVector(m_centerX + m_focalX * (a * q.x + (1.0f - a) * p.x),
                             m_centerY + m_focalY * ((1.0f - a) * p.y + a * q.y), 1.0f / p.z);
        }
        default:
            return C3DVector(0.0f, 0.0f, 0.0f);
    }
}

C3DVector CCamera::Unproject(const C3DVector& s) const {
    switch (GetMode()) {
        case kCameraPerspective:
            return C3DVector(((s.x - m_centerX) * m_inverseFocalX) / s.z, ((s.y - m_centerY) * m_inverseFocalY) / s.z,
                             1.0f / s.z);
        case kCameraOrthographic:
            return C3DVector((s.x - m_centerX) / m_focalX, (s.y - m_centerY) / m_focalY, 1.0f / s.z);
        default:
            return C3DVector(0.0f, 0.0f, 0.0f);
    }
}

uint32_t CCamera::ClassifyPoint(const C3DVector& p) const {
    const int mode = GetMode();
    if (mode != kCameraPerspective && mode != kCameraOrthographic && mode != kCameraProjector &&
        mode != kCameraProjectorKeep)
        return 0;
    uint32_t bits = 0;
    if (p.z < m_near)
        bits |= kClipNear;
    else if (p.z > m_far)
        bits |= kClipFar;
    if (mode == kCameraPerspective) {
        if (p.z * m_slopeLeft > p.x)
            bits |= kClipLeft;
        else if (p.x > p.z * m_slopeRight)
            bits |= kClipRight;
        if (p.z * m_slopeTop > p.y)
            bits |= kClipTop;
        else if (p.y > p.z * m_slopeBottom)
            bits |= kClipBottom;
    } else {
        const C3DVector s = Project(p);
        if (s.x < static_cast<float>(m_viewport.left))
            bits |= kClipLeft;
        else if (s.x > static_cast<float>(m_viewport.right))
            bits |= kClipRight;
        if (s.y < static_cast<float>(m_viewport.top))
            bits |= kClipTop;
        else if (s.y > static_cast<float>(m_viewport.bottom))
            bits |= kClipBottom;
    }
    return bits;
}

uint32_t CCamera::ClassifySphere(const C3DVector& c, float r) const {
    const int mode = GetMode();
    if (mode != kCameraPerspective && mode != kCameraOrthographic) return 0;
    uint32_t bits = 0;
    const float z = c.z;
    if (z > m_near) {
        if (z - r <= m_near) bits |= kClipNear;
        if (z < m_far) {
            if (z + r > m_far) bits |= kClipFar;
        } else {
            if (z - r > m_far) return kClipOutside;
            bits |= kClipFar;
        }
    } else {
        if (z < m_far) {
            if (z + r > m_far) bits |= kClipFar;
        } else {
            if (z - r > m_far) return kClipOutside;
            bits |= kClipFar;
        }
        if (z + r <= m_near) return kClipOutside;
        bits |= kClipNear;
    }
    if (mode == kCameraPerspective) {
        const C3DVector* normals[4] = {&m_normalLeft, &m_normalRight, &m_normalTop, &m_normalBottom};
        const uint32_t planeBits[4] = {kClipLeft, kClipRight, kClipTop, kClipBottom};
        for (int i = 0; i < 4; ++i) {
            const float d = Dot(*normals[i], c);
            if (d > 0.0f) {
                if (d > r) return kClipOutside;
                bits |= planeBits[i];
            } else if (-d < r) {
                bits |= planeBits[i];
            }
        }
        return bits;
    }
    const C3DVector s = Project(c);
    const float rx = r * m_focalX;
    const float ry = r * m_focalY;
    const float left = static_cast<float>(m_viewport.left), right = static_cast<float>(m_viewport.right);
    const float top = static_cast<float>(m_viewport.top), bottom = static_cast<float>(m_viewport.bottom);
    if (s.x < left) {
        if (s.x + rx < left) return kClipOutside;
        bits |= kClipLeft;
    } else if (s.x > right) {
        if (s.x - rx > right) return kClipOutside;
        bits |= kClipRight;
    }
    if (s.y < top) {
        if (s.y + ry < top) return kClipOutside;
        return bits | kClipTop;
    }
    if (s.y > bottom) {
        if (s.y - ry > bottom) return kClipOutside;
        bits |= kClipBottom;
    }
    return bits;
}

uint32_t CCamera::ClassifySides(const C3DVector& c, const C3DVector* e, uint32_t bits) const {
    const C3DVector* normals[4] = {&m_normalLeft, &m_normalRight, &m_normalTop, &m_normalBottom};
    const uint32_t planeBits[4] = {kClipLeft, kClipRight, kClipTop, kClipBottom};
    for (int i = 0; i < 4; ++i) {
        const C3DVector& n = *normals[i];
        const float d = Dot(n, c);
        const float m = std::fabs(Dot(n, e[0])) + std::fabs(Dot(n, e[1])) + std::fabs(Dot(n, e[2]));
        if (d > 0.0f) {
            if (d > m) return kClipOutside;
            bits |= planeBits[i];
        } else if (m > -d) {
            bits |= planeBits[i];
        }
    }
    return bits;
}

uint32_t CCamera::ClassifyBox(const CRelativeTransform& t, const COrientedBox& box) const {
    const int mode = GetMode();
    const C3DVector c = t.rotation.TransformVector(box.centre) + t.translation;
    if (mode == kCameraOrthographic) {
        float radius = t.scale * (box.radius == 0.0f ? 1.0f : box.radius);
        if (radius == 0.0f) radius = 1.0f;
        return ClassifySphere(c, radius);
    }
    if (mode != kCameraPerspective && mode != kCameraProjector && mode != kCameraProjectorKeep) return 0;
    C3DVector e[3];
    for (int i = 0; i < 3; ++i) e[i] = t.rotation.TransformVector(box.axis[i] * box.extent[i]);
    const float rho = std::fabs(e[0].z) + std::fabs(e[1].z) + std::fabs(e[2].z);
    uint32_t bits = 0;
    if (c.z > m_near) {
        if (c.z - rho <= m_near) bits |= kClipNear;
        if (c.z >= m_far) {
            if (c.z - rho > m_far) return kClipOutside;
            bits |= kClipFar;
        } else if (c.z + rho > m_far) {
            bits |= kClipFar;
        }
    } else {
        if (!(m_near < c.z + rho)) return kClipOutside;
        bits |= kClipNear;
    }
    // The projector modes measure the side planes from the projector point.
    const C3DVector sideCentre = mode == kCameraPerspective ? c : c - m_projectorPoint;
    return ClassifySides(sideCentre, e, bits);
}

uint32_t CCamera::ClassifyBoxInFrame(CFrame* frame, const COrientedBox& box) {
    // The mapping of ComputeRelativeTransform, with the relative scale guarded
    // against zero before it enters the rotation.
    CRelativeTransform t = ComputeRelativeTransform(&m_frame, frame, kRelativeRotation);
    if (!m_frame.m_worldValid) m_frame.UpdateWorld();
    if (!frame->m_worldValid) frame->UpdateWorld();
    t.translation = m_frame.TransformFromRoot(frame->m_worldPosition);
    t.scale = CameraGuard(CameraGuard(frame->m_worldScale) * (1.0f / m_frame.m_worldScale));
    for (float& e : t.rotation.m) e *= t.scale;
    return ClassifyBox(t, box);
}

uint32_t CCamera::ClassifyAABB(CFrame* frame, const CBoundingBox& box) {
    const C3DVector centre = (box.min + box.max) * 0.5f;
    float radius = Length(box.max - box.min) * 0.5f;
    if (radius == 0.0f) radius = 1.0f;
    const C3DVector c = m_frame.TransformFromRoot(frame->TransformToRoot(centre));
    const float scale = CameraGuard(frame->m_worldScale * (1.0f / m_frame.m_worldScale));
    return ClassifySphere(c, radius * scale);
}
