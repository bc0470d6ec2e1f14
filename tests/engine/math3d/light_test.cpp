#include "engine/math3d/light.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene3d/records.h"

namespace {

TEST(Light, BuiltFromRecord) {
    CLightRecord record;
    record.name = "Omni01";
    record.rotation = CQuaternion(C3DVector(0, 1, 0), 0.5f);
    record.position = C3DVector(1, 2, 3);
    record.ambient = 0xFF808080;
    record.diffuse = 0x80FFFFFF;
    record.specular = 0x00FF0000;
    record.range = 50.0f;
    record.attenuation0 = 0.0f;
    record.attenuation1 = 0.25f;
    record.coneAngle = 0.0f;
    record.intensity = 2.0f;
    record.flags = 0x603;

    CSceneLight light;
    BuildLightFromRecord(record, light);
    EXPECT_EQ(light.name, "Omni01");
    EXPECT_EQ(light.flags, 0x7003u);
    EXPECT_NEAR(light.ambient.red, 0.502f, 1e-3f);
    EXPECT_EQ(light.ambient.alpha, 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(light.diffuse.red, 2.0f * (255 * 0.003921569f));
    EXPECT_NEAR(light.diffuse.alpha, 1.004f, 1e-3f);  // the intensity scales alpha too
    EXPECT_EQ(light.specular.red, 255 * 0.003921569f);
    EXPECT_EQ(light.specular.alpha, 0.0f);
    EXPECT_EQ(light.range, 50.0f);
    EXPECT_EQ(light.attenuation0, 0.0f);
    EXPECT_EQ(light.attenuation1, 0.25f);
    EXPECT_EQ(light.coneCosine, 1.0f);
    EXPECT_EQ(light.falloff, 4.0f);
    C3DVector p;
    EXPECT_EQ(light.frame.GetPosition(p, CFrame::s_pRootFrame), record.position);
    CQuaternion q;
    EXPECT_EQ(light.frame.GetRotation(q, CFrame::s_pRootFrame), record.rotation);
}

TEST(Light, UnusableValuesKeepTheLightsOwn) {
    CSceneLight light;
    light.range = 7.0f;
    light.attenuation0 = 0.5f;
    light.attenuation1 = 0.75f;
    CLightRecord record;
    record.range = 0.0f;
    record.attenuation0 = -1.0f;
    record.attenuation1 = 0.0f;
    record.coneAngle = 1.0f;
    BuildLightFromRecord(record, light);
    EXPECT_EQ(light.range, 7.0f);
    EXPECT_EQ(light.attenuation0, 0.5f);
    EXPECT_EQ(light.attenuation1, 0.0f);  // exactly 0 is copied
    EXPECT_FLOAT_EQ(light.coneCosine, std::cos(1.0f));
}

TEST(Light, FlagMapping) {
    struct Case {
        uint32_t record, light;
    } cases[] = {
        {0x1, 0x1},       {0x1F, 0x1F},          {0x20, 0x0},      {0x40, 0x100},
        {0x100, 0x1000},  {0x200, 0x3000},       {0x400, 0x5000},  {0x603, 0x7003},
        {0x10000000, 0x20000000}, {0xFFFFFFFF, 0x1F | 0x100 | 0x7000 | 0x20000000},
    };
    for (const Case& c : cases) {
        CLightRecord record;
        record.flags = c.record;
        CSceneLight light;
        BuildLightFromRecord(record, light);
        EXPECT_EQ(light.flags, c.light) << std::hex << c.record;
    }
}

}  // namespace
