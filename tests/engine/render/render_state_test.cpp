// The render-state stacks: copy-on-write levels, what reaches the device at
// each apply, and the conversion of each kind's values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"
#include "tests/engine/render/state_recorder.h"

namespace {

using render_test::SameMatrix;
using render_test::StateRecorderTest;
using Strings = std::vector<std::string>;

class RenderStateTest : public StateRecorderTest {
 protected:
  // What every draw sends whether anything changed or not: the lighting
  // switch, and (lighting off, no diffuse stream) the constant colour.
  Strings EveryDraw(DWORD factor = 0xFFFFFFFF) {
    return {RS(D3DRS_LIGHTING, FALSE), RS(D3DRS_TEXTUREFACTOR, factor), TSS(0, D3DTSS_COLORARG2, D3DTA_TFACTOR),
            TSS(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR)};
  }
};

TEST_F(RenderStateTest, TheFirstDrawSendsEveryKindAndTheNextOnlyWhatChanged) {
  Strings first = Apply();
  for (const std::string& line :
       {RS(D3DRS_CULLMODE, D3DCULL_CW), RS(D3DRS_FILLMODE, D3DFILL_SOLID), RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD),
        RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), RS(D3DRS_ZENABLE, D3DZB_TRUE), RS(D3DRS_ZWRITEENABLE, TRUE),
        RS(D3DRS_DEPTHBIAS, 0), RS(D3DRS_STENCILENABLE, FALSE), RS(D3DRS_ALPHATESTENABLE, FALSE),
        RS(D3DRS_FOGENABLE, FALSE), RS(D3DRS_ALPHABLENDENABLE, FALSE), std::string("viewport"),
        std::string("material"), XF(D3DTS_PROJECTION), XF(D3DTS_VIEW), XF(D3DTS_WORLD),
        RS(D3DRS_CLIPPLANEENABLE, 0), RS(D3DRS_COLORWRITEENABLE, 15)})
    EXPECT_TRUE(Has(line)) << line;
  EXPECT_EQ(Count("enable "), 8);
  EXPECT_EQ(Count("light "), 0) << "disabled lights send only their switch";
  EXPECT_EQ(Count("rs " + std::to_string(D3DRS_STENCILREF)), 0) << "a disabled stencil sends its switch only";

  EXPECT_EQ(Apply(), EveryDraw());
}

TEST_F(RenderStateTest, APopSendsThePreviousValueAgain) {
  Apply();
  PushRenderState(false);
  SetCullMode(0);
  Strings sent = Apply();
  EXPECT_TRUE(Has(RS(D3DRS_CULLMODE, D3DCULL_NONE)));
  EXPECT_EQ(Count("rs " + std::to_string(D3DRS_CULLMODE)), 1);
  // Without a pop nothing of the raster kind goes again.
  Apply();
  EXPECT_EQ(Count("rs " + std::to_string(D3DRS_CULLMODE)), 0);
  PopRenderState();
  Apply();
  EXPECT_TRUE(Has(RS(D3DRS_CULLMODE, D3DCULL_CW)));
  EXPECT_TRUE(Has(RS(D3DRS_FILLMODE, D3DFILL_SOLID)));
}

TEST_F(RenderStateTest, APushAndPopWithoutWritesLeavesEverythingInPlace) {
  CRenderStateStacks& s = GetRenderStateStacks();
  Apply();
  const int entry = s.raster.GetCurrentEntry();
  PushRenderState(false);
  EXPECT_EQ(s.raster.GetCurrentEntry(), entry) << "a push copies nothing";
  EXPECT_EQ(s.raster.GetShareCount(), 2);
  PopRenderState();
  EXPECT_EQ(s.raster.GetCurrentEntry(), entry);
  EXPECT_EQ(s.raster.GetShareCount(), 1);
  EXPECT_EQ(Apply(), EveryDraw());
}

TEST_F(RenderStateTest, AWriteAfterAPushCopiesOneEntryAndKeepsTheLevelBelow) {
  CRenderStateStacks& s = GetRenderStateStacks();
  SetStencilOps(1, 2, 3);
  PushRenderState(false);
  SetStencilFunc(5);
  EXPECT_EQ(s.stencil.GetCurrentEntry(), CRenderStateStack<CStencilState>::kStartEntry + 1);
  EXPECT_EQ(s.stencil.Get().func, 5);
  EXPECT_EQ(s.stencil.Get().pass, 3) << "the copy carries the other values";
  SetStencilFunc(6);  // a second write stays in the same entry
  EXPECT_EQ(s.stencil.GetCurrentEntry(), CRenderStateStack<CStencilState>::kStartEntry + 1);
  PopRenderState();
  EXPECT_EQ(s.stencil.Get().func, 7);
  EXPECT_EQ(s.stencil.Get().fail, 1);
}

TEST_F(RenderStateTest, AResetPushGivesTheDefaultsAndKeepsViewportMatricesAndBlendCount) {
  const CMatrix moved(C3DVector(1, 2, 3));
  SetCullMode(0);
  SetDepthTest(0);
  SetStencilMode(1);
  SetAlphaTest(true);
  SetFog(true);
  SetBlend(true);
  SetConstantColor(CColor(1, 0, 0, 1));
  SetColorWriteMask(false, false, false, false);
  SetLighting(true);
  EnableLight(3, true);
  SetMaterial(CColor(1, 1, 1, 1), CColor(1, 1, 1, 1), CColor(1, 1, 1, 1), CColor(1, 1, 1, 1), 5);
  SetViewport(CRectangle(0, 9, 9, 0));
  SetMatrix(kMatrixWorld, moved);
  SetBlendMatrixCount(2);
  SetUserConstant(0, 1, 2, 3, 4);
  Apply();

  PushRenderState(true);
  CRenderStateStacks& s = GetRenderStateStacks();
  EXPECT_EQ(s.raster.Get().cullMode, 2);
  EXPECT_EQ(s.raster.Get().fillMode, 2);
  EXPECT_EQ(s.raster.Get().shadeMode, 1);
  EXPECT_EQ(s.depth.Get().testMode, 1);
  EXPECT_EQ(s.depth.Get().write, 1);
  EXPECT_EQ(s.depth.Get().func, 2);
  EXPECT_EQ(s.stencil.Get().mode, 0);
  EXPECT_EQ(s.alphaTest.Get().enabled, 0);
  EXPECT_EQ(s.fog.Get().enabled, 0);
  EXPECT_EQ(s.blend.Get().enabled, 0);
  EXPECT_EQ(s.color.Get().constant, CColor(1, 1, 1, 1));
  EXPECT_EQ(s.color.Get().writeRed + s.color.Get().writeAlpha, 2);
  EXPECT_EQ(s.lighting.Get().enabled, 0);
  EXPECT_EQ(s.lights[3].Get().enabled, 0);
  EXPECT_EQ(s.material.Get().diffuse, CColor(0.8f, 0.8f, 0.8f, 1));
  EXPECT_EQ(s.userConstants.Get().constants[0][0], 0.0f);
  EXPECT_EQ(GetViewport(), CRectangle(0, 9, 9, 0));
  EXPECT_EQ(GetMatrix(kMatrixWorld), moved);
  EXPECT_EQ(s.blendMatrixCount.Get(), 2);

  Strings sent = Apply();
  EXPECT_TRUE(Has(RS(D3DRS_CULLMODE, D3DCULL_CW)));
  EXPECT_FALSE(Has("viewport"));
  EXPECT_EQ(Count("xf "), 0);
  PopRenderState();
  EXPECT_EQ(s.raster.Get().cullMode, 0);
  EXPECT_EQ(s.lights[3].Get().enabled, 1);
}

TEST_F(RenderStateTest, AResetPushOntoAnEntrySentBeforeSendsItsDefaults) {
  Apply();
  PushRenderState(true);
  SetCullMode(0);
  Apply();  // the device now holds the upper entry
  PopRenderState();
  PushRenderState(true);  // the same entry, back to the defaults
  Apply();
  EXPECT_TRUE(Has(RS(D3DRS_CULLMODE, D3DCULL_CW)));
  PopRenderState();
}

TEST_F(RenderStateTest, ValuesAreConvertedForTheDevice) {
  SetAlphaTest(true);
  SetAlphaFunc(2, 0.5f);
  SetDepthBias(0.5f);
  SetDepthTest(2);
  SetStencilMode(2);
  SetStencilRef(7, 0xF0, 0x0F);
  SetStencilFunc(5);
  SetStencilOps(1, 2, 3);
  SetStencilBackFunc(6);
  SetStencilBackOps(4, 5, 0);
  SetFog(true);
  SetFogParams(2, 10.0f, 20.0f, 0.5f);
  SetFogColor(CColor(0, 0, 1, 1));
  SetBlend(true);
  SetBlendFunc(7, 1, 9);
  SetCullMode(1);
  SetFillMode(1);
  SetShadeMode(0);
  SetColorWriteMask(true, false, true, false);
  SetMaterial(CColor(0.1f, 0.1f, 0.1f, 1), CColor(0.5f, 0.5f, 0.5f, 1), CColor(1, 1, 1, 1), CColor(0, 0, 0, 1), 30);
  SetViewport(CRectangle::FromLTRB(10, 20, 109, 69));
  Apply();
  for (const std::string& line :
       {RS(D3DRS_ALPHATESTENABLE, TRUE), RS(D3DRS_ALPHAREF, 127), RS(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL),
        RS(D3DRS_DEPTHBIAS, 8), RS(D3DRS_ZENABLE, D3DZB_USEW), RS(D3DRS_STENCILENABLE, TRUE),
        RS(D3DRS_TWOSIDEDSTENCILMODE, TRUE), RS(D3DRS_STENCILREF, 7), RS(D3DRS_STENCILMASK, 0xF0),
        RS(D3DRS_STENCILWRITEMASK, 0x0F), RS(D3DRS_STENCILFUNC, D3DCMP_EQUAL), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_ZERO),
        RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE), RS(D3DRS_STENCILPASS, D3DSTENCILOP_INCR),
        RS(D3DRS_CCW_STENCILFUNC, D3DCMP_NOTEQUAL), RS(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_DECR),
        RS(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_INVERT), RS(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP),
        RS(D3DRS_FOGENABLE, TRUE), RS(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR), RS(D3DRS_FOGVERTEXMODE, D3DFOG_NONE),
        RS(D3DRS_FOGSTART, std::bit_cast<DWORD>(10.0f)), RS(D3DRS_FOGEND, std::bit_cast<DWORD>(20.0f)),
        RS(D3DRS_FOGDENSITY, std::bit_cast<DWORD>(0.5f)), RS(D3DRS_RANGEFOGENABLE, FALSE),
        RS(D3DRS_FOGCOLOR, 0xFF0000FF), RS(D3DRS_ALPHABLENDENABLE, TRUE), RS(D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT),
        RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
        RS(D3DRS_CULLMODE, D3DCULL_CCW), RS(D3DRS_FILLMODE, D3DFILL_WIREFRAME), RS(D3DRS_SHADEMODE, D3DSHADE_FLAT),
        RS(D3DRS_COLORWRITEENABLE, 5)})
    EXPECT_TRUE(Has(line)) << line;
  EXPECT_EQ(material.Power, 8.0f) << "the fixed-function power whatever the shininess";
  EXPECT_EQ(material.Diffuse.r, 0.5f);
  EXPECT_EQ(material.Ambient.r, 0.1f);
  EXPECT_EQ(viewport.X, 10u);
  EXPECT_EQ(viewport.Y, 20u);
  EXPECT_EQ(viewport.Width, 100u);
  EXPECT_EQ(viewport.Height, 50u);
  EXPECT_EQ(viewport.MaxZ, 1.0f);
}

TEST(RenderStateColor, PackColorTruncatesAndSendsOutOfRangeAs255) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    CColor color;
    DWORD packed;
  } cases[] = {
      {CColor(1, 0, 0, 1), 0xFFFF0000}, {CColor(0.5f, 0.25f, 0.999f, 0), 0x007F3FFE},
      {CColor(-0.5f, 0, 0, 1), 0xFFFF0000}, {CColor(2.0f, 0, 0, 1), 0xFFFF0000},
      {CColor(-0.001f, 0, 0, 1), 0xFF000000}, {CColor(nan, 0, 0, 1), 0xFFFF0000},
      {CColor(1e30f, 0, 0, 1), 0xFFFF0000},
  };
  for (const auto& c : cases) EXPECT_EQ(PackColor(c.color), c.packed) << c.color.red;
}

TEST_F(RenderStateTest, TheConstantColourGoesWhenNothingElseColoursTheVertices) {
  SetConstantColor(CColor(-0.5f, 0, 0, 1));
  Apply();
  EXPECT_TRUE(Has(RS(D3DRS_TEXTUREFACTOR, 0xFFFF0000)));
  SetLighting(true);
  Apply();
  EXPECT_TRUE(Has(RS(D3DRS_LIGHTING, TRUE)));
  EXPECT_TRUE(Has(RS(D3DRS_NORMALIZENORMALS, TRUE)));
  EXPECT_EQ(Count("rs " + std::to_string(D3DRS_TEXTUREFACTOR)), 0) << "lit vertices keep their colour";
  SetColorOverride(true);
  Apply();
  EXPECT_EQ(Count("rs " + std::to_string(D3DRS_TEXTUREFACTOR)), 1) << "the override always wins";
}

TEST_F(RenderStateTest, LightsGoOnlyWhenTheirEntryChanged) {
  Apply();
  EnableLight(2, true);
  SetLight(2, 4, CColor(0.1f, 0, 0, 1), CColor(0, 1, 0, 1), CColor(0, 0, 1, 1), 3, 4, 5, 10, 1, 0.5f, 0.7f);
  SetLightPosition(2, 1, 2, 3);
  Apply();
  EXPECT_EQ(Count("enable "), 1);
  EXPECT_TRUE(Has("enable 2=1"));
  EXPECT_TRUE(Has("light 2"));
  EXPECT_EQ(light.Type, D3DLIGHT_SPOT);
  EXPECT_EQ(light.Diffuse.g, 1.0f);
  EXPECT_EQ(light.Position.z, 3.0f);
  EXPECT_EQ(light.Attenuation0, 1.0f) << "without flag 0x10 the attenuation is (1, 0, 0)";
  EXPECT_EQ(light.Attenuation1, 0.0f);
  EXPECT_EQ(light.Theta, 0.5f);

  SetLight(2, 0x11, CColor(), CColor(), CColor(), 3, 4, 5, 10, 1, 0.5f, 0.7f);
  Apply();
  EXPECT_EQ(light.Type, D3DLIGHT_POINT);
  EXPECT_EQ(light.Attenuation0, 3.0f);
  EXPECT_EQ(light.Attenuation2, 5.0f);
  SetLight(2, 0x3, CColor(), CColor(), CColor(), 0, 0, 0, 0, 0, 0, 0);
  Apply();
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
}

TEST_F(RenderStateTest, MatricesGoWhenChangedAndTextureMatricesOnlyWithTransformFlags) {
  Apply();
  const CMatrix world(C3DVector(5, 0, 0));
  SetMatrix(kMatrixWorld, world);
  SetMatrix(kMatrixTexture0 + 1, CMatrix(2.0f));
  Apply();
  EXPECT_EQ(Count("xf "), 1);
  ASSERT_TRUE(Has(XF(D3DTS_WORLD)));
  EXPECT_TRUE(SameMatrix(transforms.back(), world));

  SetTextureTransformFlags(1, 2);
  Apply();
  EXPECT_TRUE(Has(XF(D3DTS_TEXTURE0 + 1)));

  // In vertex-shader mode no fixed-function transform is sent; they wait.
  SetVertexShaderMode(1);
  SetMatrix(kMatrixView, world);
  Apply();
  EXPECT_EQ(Count("xf "), 0);
  SetVertexShaderMode(0);
  Apply();
  EXPECT_TRUE(Has(XF(D3DTS_VIEW)));

  // Palette matrices are plain values, outside the levels.
  SetMatrix(kMatrixPalette0 + 100, world);
  PushRenderState(true);
  EXPECT_EQ(GetMatrix(kMatrixPalette0 + 100), world);
  PopRenderState();
}

TEST_F(RenderStateTest, ForgettingTheDeviceStateSendsEverythingAgain) {
  Apply();
  ForgetAppliedRenderState();
  Apply();
  EXPECT_TRUE(Has(RS(D3DRS_CULLMODE, D3DCULL_CW)));
  EXPECT_TRUE(Has("viewport"));
  EXPECT_EQ(Count("enable "), 8);
}

TEST_F(RenderStateTest, PushesAndPopsBeyondTheLimitsStayInsideTheStacks) {
  CRenderStateStacks& s = GetRenderStateStacks();
  for (int i = 0; i < 20; ++i) {
    PushRenderState(true);
    SetCullMode(i % 3);
  }
  EXPECT_LT(s.raster.GetCurrentEntry(), CRenderStateStack<CRasterState>::kEntries);
  for (int i = 0; i < 25; ++i) PopRenderState();
  EXPECT_GE(s.raster.GetCurrentEntry(), 0);
  Apply();  // nothing to crash on
  // Indices outside their ranges are ignored.
  EnableLight(8, true);
  EnableLight(-1, true);
  SetMatrix(kMatrixKindCount, CMatrix(3.0f));
  SetMatrix(-1, CMatrix(3.0f));
  SetUserConstant(16, 1, 1, 1, 1);
  SetMaterialConstant(4, 1, 1, 1, 1);
  EXPECT_EQ(GetMatrix(kMatrixKindCount), GetMatrix(kMatrixWorld));
}

}  // namespace
