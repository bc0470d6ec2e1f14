// The one material model of 3D geometry: the runtime material of a mesh's
// face group, as the scene databases, the 3D scene manager and the mesh
// render list all hold it, and its conversion from a database material
// record.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/render/color.h"
#include "engine/render/resources.h"
#include "engine/scene3d/records.h"

// The texture a material draws with: a cached texture's name and its device
// texture (whose pixel format tells whether it has alpha). The texture cache
// owns it; materials only point at it.
struct CMaterialTexture {
    std::string name;
    CTexture* deviceTexture = nullptr;
};

// Material flag bits read by the renderer, beyond the database's own
// (kMaterialOpacity, kMaterialAdditive, kMaterialSubstractive, ...): the
// opacity bit also turns on the alpha test at 0.5.
enum : uint32_t {
    kMaterialTwoSided = 0x40,
    kMaterialColorOverride = 0x1000,
    kMaterialNoAutoBlend = 0x10000,
};

struct C3DMaterial {
    std::string name;
    CColor diffuse{0.0f, 0.0f, 0.0f, 1.0f};  // alpha holds the opacity
    CColor specular{0.0f, 0.0f, 0.0f, 1.0f};
    CColor ambient{0.0f, 0.0f, 0.0f, 1.0f};
    CColor emissive{0.0f, 0.0f, 0.0f, 1.0f};
    float power = 0.0f;
    float extraFactor = 0.0f;
    uint32_t flags = 0;
    int32_t opacityLevel = 127;  // 0 to 127
    uint32_t reserved = 0;
    CMaterialTexture* texture = nullptr;
};

// Textures by file name, as the caller of MakeMaterial holds them.
using CMaterialTextureMap = std::map<std::string, CMaterialTexture*>;

// Converts a database material record. The record's colour words are, in
// file order, the ambient, diffuse, emissive and specular colours; the
// opacity (1 - transparency) replaces the diffuse alpha, which is what the
// drawing code blends with.
void MakeMaterial(const CMaterialRecord& record, const CMaterialTextureMap& textures, C3DMaterial& out);
