#pragma once

#include <cstdint>
#include <string>

#include "engine/core/quaternion.h"
#include "engine/core/vector.h"

// A camera of a scene database, as read from the camera table.
struct CCameraRecord {
    std::string name;
    std::string secondName;  // carried along, not interpreted
    CQuaternion rotation;    // relative to the root frame
    C3DVector position;      // relative to the root frame
    float fieldOfView = 0.0f;  // horizontal, radians
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    uint32_t value = 1;  // carried along, not interpreted
};
