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

#include "engine/core/frame.h"
#include "engine/render/color.h"

// A light of a scene database, as read from the light table.
struct CLightRecord {
    std::string name;
    std::string secondName;  // carried along, not interpreted
    CQuaternion rotation;    // relative to the root frame
    C3DVector position;      // relative to the root frame
    uint32_t ambient = 0;    // 0xAARRGGBB
    uint32_t diffuse = 0;
    uint32_t specular = 0;
    float range = 0.0f;         // used only when greater than 0
    float attenuation0 = 0.0f;  // each used only when not negative
    float attenuation1 = 0.0f;
    float coneAngle = 0.0f;  // radians
    float intensity = 0.0f;  // multiplies the diffuse colour
    uint32_t flags = 0;      // light type in the low five bits
};

// The run-time light built for each light record. The values below are those
// a light has before a record is applied.
struct CSceneLight {
    uint32_t flags = 1;
    CFrame frame;
    CColor ambient;
    CColor diffuse;
    CColor specular;
    float range = 1.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float coneAngle = 0.0f;
    float coneCosine = 1.0f;
    float falloff = 1.0f;
    uint32_t reserved = 0;
    std::string name;
};
