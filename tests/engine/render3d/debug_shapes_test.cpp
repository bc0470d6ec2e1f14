// The immediate-mode shapes on the headless device, drawn with identity
// matrices so that positions are clip coordinates: filled shapes cover the
// centre of the frame, outlines leave it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/display.h"
#include "engine/render/render_state.h"
#include "engine/render3d/debug_shapes.h"
#include "tests/engine/render3d/scene_fixtures.h"

namespace {

class DebugShapesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, scene_test::kD24S8, 0));
    }
    void TearDown() override { CDisplay::Destroy(); }

    // Clears to dark blue 0x000080, sets identity world, view and projection matrices so vertices
    // land in clip coordinates, turns culling off and forces constant red, then draws, presents
    // and returns the centre pixel. So 0xFF0000 means the shape covered the centre and 0x000080
    // means it missed it.
    template <typename Draw>
    uint32_t Centre(Draw draw) {
        CDisplay::ClearViewport(3, CColor32(0x000080), 1.0f, 0);
        PushRenderState(false);
        SetMatrix(kMatrixWorld, CMatrix());
        SetMatrix(kMatrixView, CMatrix());
        SetMatrix(kMatrixProjection, CMatrix());
        SetCullMode(0);
        SetColorOverride(true);
        SetConstantColor(CColor(1, 0, 0, 1));
        draw();
        // Popping restores the state pushed above, so one call's matrices and colour override
        // never reach the next draw.
        PopRenderState();
        CDisplay::Present();
        return scene_test::PresentedCentrePixel();
    }
};

TEST_F(DebugShapesTest, FilledShapesCoverTheCentreAndOutlinesDoNot) {
    // The rectangle spans the whole clip square, so its outline runs along the frame's edges and
    // never through the centre.
    const CRectangle whole(-1, 1, 1, -1);  // top, bottom, right, left
    EXPECT_EQ(Centre([&] { DrawScreenRect(whole, 0.5f, true); }), 0xFF0000u);
    EXPECT_EQ(Centre([&] { DrawScreenRect(whole, 0.5f, false); }), 0x000080u);
    // The box spans -0.5 to 0.5 in x and y, so its edges miss the centre, and 0.2 to 0.8 in depth,
    // which keeps it inside the clip range.
    EXPECT_EQ(Centre([] { DrawDebugAABB(-0.5f, -0.5f, 0.2f, 0.5f, 0.5f, 0.8f, true); }), 0xFF0000u);
    EXPECT_EQ(Centre([] { DrawDebugAABB(-0.5f, -0.5f, 0.2f, 0.5f, 0.5f, 0.8f, false); }), 0x000080u);
    COrientedBox box(C3DVector(0, 0, 0.5f), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 0.5f, 0.5f,
                     0.2f);
    EXPECT_EQ(Centre([&] { DrawDebugBox(box, true); }), 0xFF0000u);
    // A line through the centre lights it.
    EXPECT_EQ(Centre([] { DrawDebugLine(C3DVector(-1, 0, 0.5f), C3DVector(1, 0, 0.5f)); }), 0xFF0000u);
}

TEST(DebugShapesRules, CirclesCloseOnTheirFirstVertex) {
    // With 24 segments there are 25 angles, the last repeating the first vertex at cos 1, sin 0 so
    // the loop closes. Zero segments give an empty list.
    const std::vector<float> angles = DebugCircleAngles(24);
    ASSERT_EQ(angles.size(), 25u);
    EXPECT_NEAR(std::cos(angles.back()), 1.0f, 1e-5f);
    EXPECT_NEAR(std::sin(angles.back()), 0.0f, 1e-5f);
    EXPECT_EQ(DebugCircleAngles(8).size(), 9u);
    EXPECT_TRUE(DebugCircleAngles(0).empty());
}

}  // namespace
