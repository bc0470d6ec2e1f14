#pragma once

#include <cstdint>

#include "engine/base/quaternion.h"
#include "engine/math3d/camera.h"

// A pixel of a cube face; face -1 when no face was hit.
struct CCubeFacePoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t face = -1;
};

// The six faces of a cube panorama seen from its centre, with one camera
// that is turned to face any of them. The field of view is a little over 90
// degrees so that neighbouring faces overlap at their borders.
class CCubeView {
public:
    explicit CCubeView(uint32_t faceSize);

    // Turns the camera to face i (only when it is not already the current
    // face) and returns it.
    CCamera& SelectFace(int face);
    // The face and face pixel that the viewing camera shows at screen point
    // (x, y). The cube camera is left turned to the last face tried.
    CCubeFacePoint Pick(CCamera& viewer, int32_t x, int32_t y);

    CQuaternion m_faces[6];
    CCamera m_camera;
    int32_t m_currentFace = -1;
};
