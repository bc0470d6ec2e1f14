// The material conversion from database records and the default material.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>

#include "engine/scene3d/material.h"
#include "engine/scene3d/scene_database.h"
#include "tools/scene3d/db_writer.h"

namespace {

CMaterialRecord Record() {
    CMaterialRecord r;
    r.name = "Wood";
    r.textureName = "wood.tga";
    r.ambient = 0x80FF0000;   // colour word 0
    r.diffuse = 0xFF102030;   // colour word 1
    r.emissive = 0x00000000;  // colour word 2
    r.specular = 0xFFFFFFFF;  // colour word 3
    r.power = 12.0f;
    r.transparency = 0.25f;
    r.flags = 0x03;
    r.lastFloat = 1.0f;
    return r;
}

TEST(SceneMaterialTest, DefaultMaterial) {
    const C3DMaterial m;
    EXPECT_TRUE(m.name.empty());
    for (const CColor& c : {m.diffuse, m.specular, m.ambient, m.emissive}) EXPECT_EQ(c, CColor(0, 0, 0, 1));
    EXPECT_EQ(m.power, 0.0f);
    EXPECT_EQ(m.extraFactor, 0.0f);
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.opacityLevel, 127);
    EXPECT_EQ(m.texture, nullptr);
}

// The colour words in a database file, in file order, and what the
// conversion makes of them: word 0 ambient, word 1 diffuse (its alpha the
// opacity), word 2 emissive, word 3 specular.
TEST(SceneMaterialTest, FileColourWordsInOrderAreAmbientDiffuseEmissiveSpecular) {
    tools::CDbContent content;
    content.materials = {{"Wood", Record()}};
    const std::vector<uint8_t> bytes = tools::WriteDbFile(content, 18, 18);
    // The four words stand one after the other in the file, ambient first.
    const uint32_t words[4] = {0x80FF0000u, 0xFF102030u, 0x00000000u, 0xFFFFFFFFu};
    uint8_t expected[16];
    for (int i = 0; i < 16; ++i) expected[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));  // little-endian
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), expected, expected + 16), bytes.end());

    // Read back through the database reader and converted.
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    CSceneDatabase db;
    db.Load(in);
    ASSERT_EQ(db.materials.count("Wood"), 1u);
    CMaterialTexture wood{"wood.tga", nullptr};
    const CMaterialTextureMap textures{{"wood.tga", &wood}};
    C3DMaterial m;
    MakeMaterial(db.materials.at("Wood"), textures, m);
    EXPECT_EQ(m.name, "Wood");
    EXPECT_EQ(m.ambient, CColor(CColor32(0x80FF0000)));
    CColor diffuse(CColor32(0xFF102030));
    diffuse.alpha = 0.75f;
    EXPECT_EQ(m.diffuse, diffuse);
    EXPECT_EQ(m.emissive, CColor(CColor32(0u)));
    EXPECT_EQ(m.specular, CColor(CColor32(0xFFFFFFFF)));
    EXPECT_EQ(m.power, 12.0f);
    EXPECT_EQ(m.extraFactor, 1.0f);
    EXPECT_EQ(m.opacityLevel, 95);
    EXPECT_EQ(m.flags, 0x03u);
    EXPECT_EQ(m.texture, &wood);
}

TEST(SceneMaterialTest, FlagsOpacityLevelsAndTextureLookups) {
    CMaterialTexture wood{"wood.tga", nullptr};
    const CMaterialTextureMap textures{{"wood.tga", &wood}};
    struct Case {
        uint32_t flags;
        float transparency;
        const char* texture;
        uint32_t wantFlags;
        int32_t wantLevel;
        bool wantTexture;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0x20000000, 0.0f, "wood.tga", 0x40, 127, true},     // bit 29 becomes 0x40
        {0x10000001, 0.25f, "", 0x41, 95, false},            // bit 28; empty texture name
        {0x40000020, 1.0f, "stone.tga", 0x60, 0, false},     // bit 30; unknown texture
        {0x80000004, 0.5f, "wood.tga", 0x80000004, 63, true},  // bit 31 passes through
        {0x70000040, 0.0f, "wood.tga", 0x40, 127, true},
        {0, -1.0f, "", 0, 127, false},                       // opacity 2: level stays at most 127
        {0, 2.0f, "", 0, 0, false},                          // opacity -1: level 0
        {0, nan, "", 0, 0, false},
    };
    for (const Case& c : cases) {
        CMaterialRecord r = Record();
        r.flags = c.flags;
        r.transparency = c.transparency;
        r.textureName = c.texture;
        C3DMaterial m;
        m.texture = &wood;  // a stale texture must not survive
        MakeMaterial(r, textures, m);
        EXPECT_EQ(m.flags, c.wantFlags) << std::hex << c.flags;
        EXPECT_EQ(m.opacityLevel, c.wantLevel) << c.transparency;
        EXPECT_EQ(m.texture != nullptr, c.wantTexture) << c.texture;
    }
}

}  // namespace
