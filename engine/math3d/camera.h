#pragma once

#include <cstdint>
#include <string>

#include "engine/base/frame.h"
#include "engine/base/vector.h"
#include "engine/base/watch.h"
#include "engine/math3d/box.h"
#include "engine/math3d/matrix.h"
#include "engine/math3d/relative.h"
#include "engine/render/color.h"

struct CCameraRecord;

// Clip bits: the side planes and depth limits that a point or volume lies
// beyond or crosses; kClipOutside alone when it lies wholly outside; 0 when it
// lies wholly inside.
enum : uint32_t {
    kClipLeft = 1,
    kClipTop = 2,
    kClipRight = 4,
    kClipBottom = 8,
    kClipNear = 16,
    kClipFar = 32,
    kClipOutside = 0x40,
};

// Projection modes, the low four bits of the flags.
enum : int {
    kCameraPerspective = 1,
    kCameraOrthographic = 2,
    kCameraProjector = 4,      // far distance derived from the projector point
    kCameraProjectorKeep = 8,  // the same, far distance kept
};

// A viewpoint: camera space is the space of its frame, x to the right, y
// downwards and z forwards. Screen points are (x, y, 1/z).
// A scene keeps the camera it found in a fixed view or a decor as a watch:
// the camera goes with the item or decor that holds it.
class CCamera : public CWatchTarget {
public:
    CCamera();

    void SetNear(float zNear);
    void SetFar(float zFar);
    void SetCenter(float x, float y);
    void SetFocal(float x, float y);
    void SetProjectorPoint(const C3DVector& p);
    void SetFlags(int flags);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetAspectWidth(int aspectWidth);
    void SetAspectHeight(int aspectHeight);
    // The four integers are taken only when width is not -1.
    void SetFieldOfView(float fov, int width, int height, int aspectWidth, int aspectHeight);
    void SetViewport(const CRectangle& viewport);
    void SetViewport(int left, int top, int right, int bottom) {
        SetViewport(CRectangle::FromLTRB(left, top, right, bottom));
    }
    void SetFromRecord(const CCameraRecord& record);
    // Carries a camera made for a screen of m_width x m_height over to a
    // screen of another size: the centre keeps its place on the screen, a
    // viewport that filled the screen fills the new one (another is scaled),
    // the field of view stays. Nothing changes at the same size or for a
    // camera that was never given a screen.
    void FitToScreen(int width, int height);

    C3DVector Project(const C3DVector& p) const;
    C3DVector Unproject(const C3DVector& s) const;
    C3DVector Unproject(float x, float y, float inverseDepth) const {
        return Unproject(C3DVector(x, y, inverseDepth));
    }

    uint32_t ClassifyPoint(const C3DVector& p) const;
    uint32_t ClassifySphere(const C3DVector& centre, float radius) const;
    uint32_t ClassifyBox(const CRelativeTransform& toCamera, const COrientedBox& box) const;
    uint32_t ClassifyBoxInFrame(CFrame* frame, const COrientedBox& box);
    uint32_t ClassifyAABB(CFrame* frame, const CBoundingBox& box);

    CMatrix GetProjectionMatrix() const;

    int GetMode() const { return m_flags & 0xF; }

    float m_focalX = 0.0f, m_focalY = 0.0f;
    float m_centerX = 0.0f, m_centerY = 0.0f;
    float m_inverseFocalX = 0.0f, m_inverseFocalY = 0.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
    float m_slopeLeft = 0.0f, m_slopeTop = 0.0f, m_slopeRight = 0.0f, m_slopeBottom = 0.0f;
    C3DVector m_normalLeft, m_normalRight, m_normalTop, m_normalBottom;
    float m_depthScale = 0.0f;      // far / (far - near)
    float m_depthScaleNear = 0.0f;  // that times near
    CFrame m_frame;
    float m_fieldOfView = 0.0f;
    int m_width = 0, m_height = 0;
    int m_aspectWidth = 0, m_aspectHeight = 0;
    CRectangle m_viewport;
    int m_flags = 0;
    std::string m_name;
    C3DVector m_projectorPoint;
    float m_farSetting = 0.0f;
    float m_nearWindowTop = 0.0f, m_nearWindowRight = 0.0f, m_nearWindowBottom = 0.0f, m_nearWindowLeft = 0.0f;
    float m_clipPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // a, b, c, d in camera space
    bool m_clipPlaneEnabled = false;
    bool m_mirrored = false;

    // 76 degrees.
    static constexpr float kDefaultFieldOfView = 1.3264502829916935f;

private:
    void UpdateFocal();
    void UpdateFrustum();
    uint32_t ClassifySides(const C3DVector& c, const C3DVector* axes, uint32_t bits) const;
};
