// Lens flares on the headless device: the flare pictures read from the game
// files, the quads drawn along the line through the light, and the glare
// commands by the light's distance from the centre of the screen.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/render/display.h"
#include "engine/math3d/camera.h"
#include "engine/render/render_state.h"
#include "engine/render3d/lens_flare.h"
#include "engine/render3d/mesh_render_list.h"
#include "engine/render3d/occlusion_pyramid.h"
#include "tests/engine/render3d/scene_fixtures.h"
#include "tests/support/log_capture.h"

namespace {

// The flare's surroundings: a light at a settable projection, the files and
// the commands sent.
class FlareHost final : public CLensFlare::CHost {
public:
    bool ProjectLight(const CLensFlare&, C3DVector& projected) override {
        projected = light;
        return found;
    }
    int32_t GetScreenWidth() override { return 64; }
    int32_t GetScreenHeight() override { return 48; }
    void SendCommand(const char* name, const char* arguments) override { commands.emplace_back(name, arguments); }
    CLoader* GetFiles() override { return &files; }
    CPixelFormat GetTextureFormat() override { return CPixelFormat(CPixelFormat::A8R8G8B8); }

    C3DVector light;
    bool found = true;
    scene_test::MemoryFiles files;
    std::vector<std::pair<std::string, std::string>> commands;
};

using Commands = std::vector<std::pair<std::string, std::string>>;

class LensFlareTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, scene_test::kD24S8, 0));
    }
    void TearDown() override { CDisplay::Destroy(); }
    // The flare drawn over a dark blue screen with its light projected at
    // (x, y): the colour then presented at the centre of the screen.
    uint32_t CentreWithLightAt(CLensFlare& flare, float x, float y) {
        host.light = C3DVector(x, y, 0.5f);
        flare.Update();
        CDisplay::ClearViewport(3, CColor32(0x000080), 1.0f, 0);
        flare.Draw();
        CDisplay::Present();
        return scene_test::PresentedCentrePixel();
    }
    FlareHost host;
};

TEST_F(LensFlareTest, TheGlareGrowsAsTheLightNearsTheCentre) {
    CLensFlare flare(host);
    flare.Configure({{"lightmax", "150"}, {"lightdummy", "sun"}, {"skyname", "Sky"}});
    EXPECT_FLOAT_EQ(flare.strength, 1.5f);
    EXPECT_EQ(flare.lightDummy, "sun");
    EXPECT_EQ(flare.skyName, "Sky");
    flare.strength = 2.0f;

    const Commands off = {{"DisableLightningFilter", ""}, {"SetLightningFilter", "R=255 G=255 B=255 A=0"}};
    struct Case {
        C3DVector light;
        bool found;
        Commands expected;
    };
    const Case cases[] = {
        {C3DVector(32, 24, 0.5f), true, {{"EnableLightningFilter", ""}, {"SetLightningFilter", "R=255 G=255 B=255 A=510"}}},
        {C3DVector(32, 18, 0.5f), true, {{"EnableLightningFilter", ""}, {"SetLightningFilter", "R=255 G=255 B=255 A=382"}}},
        {C3DVector(32, 0, 0.5f), true, off},    // half the height away
        {C3DVector(32, 24, -0.5f), true, off},  // behind the camera
        {C3DVector(70, 24, 0.5f), true, off},   // off the screen
        {C3DVector(32, 24, 0.5f), false, off},  // no light to project
    };
    for (const Case& c : cases) {
        host.light = c.light;
        host.found = c.found;
        host.commands.clear();
        flare.Update();
        flare.Draw();
        EXPECT_EQ(host.commands, c.expected) << c.light.x << "," << c.light.y << "," << c.light.z;
    }

    // A hidden flare sends nothing at all.
    flare.visible = 0;
    host.commands.clear();
    flare.Draw();
    EXPECT_TRUE(host.commands.empty());
}

TEST_F(LensFlareTest, FlaresAreDrawnAlongTheLineThroughTheLight) {
    host.files.Put("red.tga", scene_test::SolidTga(8, 8, 32, 0xFFFF0000u));
    CLensFlare flare(host);
    flare.Configure({{"flare0", "red.tga"}, {"flare7", "red.tga"}, {"flare1", "missing.tga"}});
    EXPECT_NE(flare.textures[0].GetTexture(), nullptr);
    EXPECT_EQ(flare.textures[1].GetTexture(), nullptr);
    EXPECT_TRUE(host.files.open.empty());

    // Entry 0 sits on the light, which is at the centre; the entry naming
    // texture 9 draws nothing.
    const CLensFlare::CEntry table[] = {{9, 0.0f, 0.1f}, {0, 1.0f, 0.05f}, {-1, 0.0f, 0.0f}};
    flare.SetFlareTable(table);
    EXPECT_EQ(CentreWithLightAt(flare, 32, 24), 0xFF0000u);
    // Moved to a corner the quad leaves the centre.
    EXPECT_EQ(CentreWithLightAt(flare, 2, 2), 0x000080u);
}

// A script's settings text: "key=value" words, the table among them as
// "texture:position:size" entries; what cannot be read is logged and left
// out, the rest still applies.
TEST_F(LensFlareTest, ASettingsTextGivesTheFlareItsOwnTable) {
    LogCapture log;
    host.files.Put("red.tga", scene_test::SolidTga(8, 8, 32, 0xFFFF0000u));
    CLensFlare flare(host);
    flare.ConfigureText("lightdummy=Lamp  lightmax=150 flare1=red.tga oops =x "
                        "table=7:1:0.5,1:1:0.05,bad,0:0.5:0.1x,1:-0.5:0.02");
    EXPECT_EQ(flare.lightDummy, "Lamp");
    EXPECT_FLOAT_EQ(flare.strength, 1.5f);
    EXPECT_NE(flare.textures[1].GetTexture(), nullptr);
    ASSERT_NE(flare.flareTable, nullptr);
    std::vector<std::pair<int32_t, float>> entries;
    for (const CLensFlare::CEntry* e = flare.flareTable; e->texture != -1; ++e) entries.emplace_back(e->texture, e->position);
    EXPECT_EQ(entries, (std::vector<std::pair<int32_t, float>>{{1, 1.0f}, {1, -0.5f}}));
    int unreadable = 0;
    for (const std::string& line : LogCapture::Lines()) unreadable += line.find("ConfigureText") != std::string::npos;
    EXPECT_EQ(unreadable, 5);  // "oops", "=x", and the entries 7, "bad" and "0.1x"

    // Its first entry sits on the light, at the centre.
    EXPECT_EQ(CentreWithLightAt(flare, 32, 24), 0xFF0000u);
}

}  // namespace

namespace {

// A sun far ahead of a real camera with a red flare on it, and the depth
// pyramid of the screen given to the flare.
class SunFlareTest : public LensFlareTest {
protected:
    void SetUp() override {
        LensFlareTest::SetUp();
        host.files.Put("red.tga", scene_test::SolidTga(8, 8, 32, 0xFFFF0000u));
        flare.Configure({{"flare0", "red.tga"}});
        flare.SetFlareTable(table);
        camera.SetCenter(32, 24);
        camera.SetViewport(0, 0, 63, 47);
        camera.SetFieldOfView(1.0f, 64, 48, 64, 48);
        camera.SetNear(1.0f);
        camera.SetFar(100000.0f);
        host.light = camera.Project(C3DVector(0, 0, 10000));
        depth.SetViewport(64, 48);
        flare.occluder = &depth;
    }
    // The flare's textures go before the display.
    void TearDown() override {
        for (Halvane::CDirectDrawSurface& texture : flare.textures) texture.ReleaseDeviceObjects();
        LensFlareTest::TearDown();
    }

    CFrameInitializer root;
    CLensFlare flare{host};
    const CLensFlare::CEntry table[2] = {{0, 1.0f, 0.05f}, {-1, 0.0f, 0.0f}};
    CCamera camera;
    COcclusionPyramid depth{64};
};

// A wall drawn into the depth pyramid in front of the sun hides the flare
// and the glare.
TEST_F(SunFlareTest, AWallInTheDepthPyramidHidesTheFlare) {
    depth.Clear();
    depth.Build();

    const auto frame = [&]() {
        host.commands.clear();
        flare.Update();
        CDisplay::ClearViewport(3, CColor32(0x000080), 1.0f, 0);
        flare.Draw();
        CDisplay::Present();
        return scene_test::PresentedCentrePixel();
    };
    EXPECT_EQ(frame(), 0xFF0000u);
    EXPECT_EQ(host.commands.front().first, "EnableLightningFilter");

    // A wall 40 wide at z = 100 across the line of sight, projected corner
    // by corner: the sun behind it is hidden, the filter switched off.
    const C3DVector a = camera.Project(C3DVector(-20, -20, 100)), b = camera.Project(C3DVector(20, 20, 100));
    depth.DrawOccluder(a.x, a.y, b.x, b.y, a.z);
    depth.Build();
    EXPECT_EQ(frame(), 0x000080u);
    EXPECT_FALSE(flare.onScreen);
    EXPECT_EQ(host.commands.front().first, "DisableLightningFilter");

    // A light in front of the wall shows again.
    host.light = camera.Project(C3DVector(0, 0, 50));
    EXPECT_EQ(frame(), 0xFF0000u);
}

// The whole frame as the running engine makes it: the scene's walls drawn
// by the mesh render list, which fills the frame's depth pyramid while it
// draws, then the flare of a sun far behind, updated against that pyramid
// and drawn over the scene.
TEST_F(SunFlareTest, AWallDrawnByTheRendererHidesTheFlareBehindIt) {

    C3DMaterial green;
    green.diffuse = CColor(0, 1, 0, 1);
    green.flags = kMaterialTwoSided;
    C3DMaterial glass = green;
    glass.diffuse.alpha = 0.5f;
    CRenderMesh wall = scene_test::RenderSquare(&green, 20.0f, 0.0f);
    CRenderMesh window = scene_test::RenderSquare(&glass, 20.0f, 0.0f);
    CFrame wallFrame(CFrame::s_pRootFrame, C3DVector(0, 0, 100), CQuaternion(), 1.0f);

    CMeshRenderList list;
    list.CreateBuffers();
    const auto frame = [&](CRenderMesh& mesh, const C3DVector& at) {
        wallFrame.SetPosition(CFrame::s_pRootFrame, at);
        CRenderScene scene{{{&wallFrame, "Wall", &mesh}}};
        CDisplay::ClearViewport(3, CColor32(0x000080), 1.0f, 0);
        depth.Clear();
        CMeshRenderList::SetFrameOccluders(&depth);
        PushRenderState(false);
        list.SetCamera(&camera);
        list.DrawScene(scene, true);
        PopRenderState();
        CMeshRenderList::SetFrameOccluders(nullptr);
        depth.Build();
        host.commands.clear();
        flare.Update();
        flare.Draw();
        CDisplay::Present();
        return scene_test::PresentedCentrePixel();
    };
    // The wall stands aside: the flare shows on the sun.
    EXPECT_EQ(frame(wall, C3DVector(60, 0, 100)), 0xFF0000u);
    EXPECT_EQ(host.commands.front().first, "EnableLightningFilter");
    // Across the line of sight it hides the sun: the wall shows, no glare.
    EXPECT_EQ(frame(wall, C3DVector(0, 0, 100)), 0x00FF00u);
    EXPECT_FALSE(flare.onScreen);
    EXPECT_EQ(host.commands.front().first, "DisableLightningFilter");
    // A half-transparent pane in the same place hides nothing.
    EXPECT_EQ(frame(window, C3DVector(0, 0, 100)), 0xFF0000u);
    // A wall behind the sun hides nothing either.
    host.light = camera.Project(C3DVector(0, 0, 50));
    EXPECT_EQ(frame(wall, C3DVector(0, 0, 100)), 0xFF0000u);
    list.ReleaseBuffers();
}

}  // namespace
