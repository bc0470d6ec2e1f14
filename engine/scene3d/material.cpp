#include "engine/scene3d/material.h"

#include <cmath>

void MakeMaterial(const CMaterialRecord& record, const CMaterialTextureMap& textures, C3DMaterial& out) {
    out.name = record.name;
    const float opacity = 1.0f - record.transparency;
    out.diffuse = CColor(CColor32(record.diffuse));
    out.diffuse.alpha = opacity;
    out.ambient = CColor(CColor32(record.ambient));
    out.emissive = CColor(CColor32(record.emissive));
    out.specular = CColor(CColor32(record.specular));
    out.power = record.power;
    // A transparency outside 0..1 (or not a number) must still give a level
    // in 0..127 rather than an out-of-range conversion.
    const float scaled = opacity * 127.5f;
    if (!(scaled > 0.0f))
        out.opacityLevel = 0;
    else if (scaled >= 127.0f)
        out.opacityLevel = 127;
    else
        out.opacityLevel = static_cast<int32_t>(scaled);
    out.extraFactor = record.lastFloat;
    const uint32_t special = record.flags & 0x70000000u;
    out.flags = (record.flags & 0x8FFFFFFFu) | (special != 0 ? kMaterialTwoSided : 0u);
    out.texture = nullptr;
    if (!record.textureName.empty()) {
        const auto found = textures.find(record.textureName);
        if (found != textures.end()) out.texture = found->second;
    }
}
