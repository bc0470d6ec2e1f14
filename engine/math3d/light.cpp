#include "engine/math3d/light.h"

#include <cstdint>

#include <cmath>

#include "engine/scene3d/records.h"

namespace {

struct FlagMap {
    uint32_t record;
    uint32_t light;
};

constexpr FlagMap kFlagMap[] = {
    {0x40, 0x100}, {0x100, 0x1000}, {0x200, 0x3000}, {0x400, 0x5000}, {0x10000000, 0x20000000},
};

}  // namespace

void BuildLightFromRecord(const CLightRecord& record, CSceneLight& light) {
    light.name = record.name;
    uint32_t flags = record.flags & 0x1F;
    for (const FlagMap& m : kFlagMap)
        if (record.flags & m.record) flags |= m.light;
    light.flags = flags;
    light.ambient = CColor(CColor32(record.ambient));
    light.diffuse = CColor(CColor32(record.diffuse)) * record.intensity;
    light.specular = CColor(CColor32(record.specular));
    if (record.range > 0.0f) light.range = record.range;
    if (record.attenuation0 >= 0.0f) light.attenuation0 = record.attenuation0;
    if (record.attenuation1 >= 0.0f) light.attenuation1 = record.attenuation1;
    light.coneAngle = record.coneAngle;
    light.coneCosine = std::cos(record.coneAngle);
    light.falloff = 4.0f;
    light.frame.SetRotation(CFrame::s_pRootFrame, record.rotation);
    light.frame.SetPosition(CFrame::s_pRootFrame, record.position);
}
