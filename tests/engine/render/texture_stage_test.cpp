// Texture bindings and fixed-function texture stages: what each sampler and
// stage sends, when, and the tables in between.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/d3d_textures.h"
#include "engine/render/immediate.h"
#include "engine/render/texture_stage.h"
#include "tests/engine/render/state_recorder.h"

namespace {

using render_test::MockCubeTexture;
using render_test::MockTexture;
using render_test::SameMatrix;
using render_test::StateRecorderTest;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;
using Strings = std::vector<std::string>;

class TextureStageTest : public StateRecorderTest {
 protected:
  void SetUp() override {
    StateRecorderTest::SetUp();
    ON_CALL(dev, CreateTexture(_, _, _, _, _, _, _, _))
        .WillByDefault([this](UINT, UINT, UINT levels, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9** out, HANDLE*) {
          MockTexture* t = levels == 1 ? &single : &mipmapped;
          *out = t;
          return D3D_OK;
        });
    ON_CALL(single, GetLevelCount).WillByDefault(Return(1));
    ON_CALL(mipmapped, GetLevelCount).WillByDefault(Return(3));
    ON_CALL(dev, CreateCubeTexture).WillByDefault(DoAll(SetArgPointee<5>(&cubeMock), Return(D3D_OK)));
    ON_CALL(cubeMock, GetLevelCount).WillByDefault(Return(1));
    flat = AddReference(new CDirect3D2DTexture(8, 8, CPixelFormat::X8R8G8B8, 1, 0, nullptr, device.get()));
    mips = AddReference(new CDirect3D2DTexture(8, 8, CPixelFormat::X8R8G8B8, 3, 0, nullptr, device.get()));
  }
  void TearDown() override {
    ReleaseReference(flat);
    ReleaseReference(mips);
    StateRecorderTest::TearDown();
  }
  Strings StageLines(DWORD stage) const {
    Strings out;
    for (const std::string& l : log)
      if (l.rfind("tss " + std::to_string(stage) + " ", 0) == 0) out.push_back(l);
    return out;
  }
  NiceMock<MockTexture> single, mipmapped;
  NiceMock<MockCubeTexture> cubeMock;
  CDirect3D2DTexture* flat = nullptr;
  CDirect3D2DTexture* mips = nullptr;
};

TEST_F(TextureStageTest, ABindingSendsTheTextureAndItsSamplerStates) {
  Apply();
  SetTexture(0, mips);
  SetTextureFilter(0, 1, 3, 2);
  SetTextureAddress(0, 2, 4, 1);
  Apply();
  for (const std::string& line :
       {std::string("tex 0=set"), SAMP(0, D3DSAMP_MINFILTER, D3DTEXF_POINT),
        SAMP(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC), SAMP(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR),
        SAMP(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), SAMP(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRRORONCE)})
    EXPECT_TRUE(Has(line)) << line;
  EXPECT_EQ(Count("samp 0 " + std::to_string(D3DSAMP_ADDRESSW)), 0) << "w is kept, never sent";

  // A single-level texture samples without mipmaps whatever the binding asks.
  SetTexture(0, flat);
  Apply();
  EXPECT_TRUE(Has(SAMP(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE)));

  // No texture: only the unbinding.
  SetTexture(0, nullptr);
  Apply();
  EXPECT_TRUE(Has("tex 0=null"));
  EXPECT_EQ(Count("samp "), 0);
}

TEST_F(TextureStageTest, APalettedTextureMakesItsPaletteCurrentFirst) {
  auto* palette = AddReference(new CDirect3DPalette(256, CPixelFormat::X8R8G8B8, device.get()));
  ASSERT_NE(palette->GetSlot(), -1);
  auto* texture = AddReference(new CDirect3D2DTexture(8, 8, CPixelFormat::P8, 1, 0, palette, device.get()));
  Apply();
  SetTexture(1, texture);
  Apply();
  auto at = std::find(log.begin(), log.end(), "palette " + std::to_string(palette->GetSlot()));
  ASSERT_NE(at, log.end());
  ASSERT_NE(at + 1, log.end());
  EXPECT_EQ(at[1], "tex 1=set");
  ReleaseReference(texture);
  ReleaseReference(palette);
}

TEST_F(TextureStageTest, AfterAResetPushATexturedStageZeroIsDisabledUntilACombineIsSet) {
  Apply();
  PushRenderState(true);
  for (int s = 0; s < kTextureStageCount; ++s) {
    EXPECT_EQ(GetRenderStateStacks().stages[s].Get().texCoordIndex, 0);
    EXPECT_EQ(GetRenderStateStacks().stages[s].Get().preset, 1);
  }
  SetTexture(0, flat);
  Apply();
  EXPECT_TRUE(Has(TSS(0, D3DTSS_TEXCOORDINDEX, 0)));
  EXPECT_TRUE(Has(TSS(0, D3DTSS_COLOROP, D3DTOP_DISABLE)));
  SetTextureCombinePreset(0, 2);
  Apply();
  EXPECT_TRUE(Has(TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE)));
  PopRenderState();
}

TEST_F(TextureStageTest, AnUnchangedStageIsNotSentWhenOnlyItsTextureChanges) {
  SetTexture(0, flat);
  SetTextureCombinePreset(0, 3);
  Apply();
  SetTexture(0, mips);
  Apply();
  EXPECT_TRUE(Has("tex 0=set"));
  EXPECT_EQ(StageLines(0).size(), 2u) << "only the constant-colour arguments of every draw";
}

// Stage 0 without a texture still combines as asked, so that it never keeps
// the operation of an earlier textured draw; later stages are switched off.
TEST_F(TextureStageTest, StagesWithoutTextureAreDisabledExceptStageZero) {
  SetTextureCombinePreset(0, 2);
  SetTextureCombinePreset(1, 2);
  Apply();
  EXPECT_FALSE(Has(TSS(0, D3DTSS_COLOROP, D3DTOP_DISABLE)));
  EXPECT_TRUE(Has(TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE)));
  EXPECT_TRUE(Has(TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE)));
  EXPECT_TRUE(Has(TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)));
}

TEST_F(TextureStageTest, CombinePresetsSendTheirOperations) {
  const struct {
    int32_t preset;
    Strings lines;
  } cases[] = {
      {1, {TSS(2, D3DTSS_COLOROP, D3DTOP_DISABLE), TSS(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
      {2,
       {TSS(2, D3DTSS_COLOROP, D3DTOP_MODULATE), TSS(2, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        TSS(2, D3DTSS_COLORARG2, D3DTA_CURRENT), TSS(2, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        TSS(2, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), TSS(2, D3DTSS_ALPHAARG2, D3DTA_CURRENT)}},
      {3,
       {TSS(2, D3DTSS_COLOROP, D3DTOP_SELECTARG1), TSS(2, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        TSS(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), TSS(2, D3DTSS_ALPHAARG1, D3DTA_TEXTURE)}},
      {4,
       {TSS(2, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA), TSS(2, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        TSS(2, D3DTSS_COLORARG2, D3DTA_CURRENT), TSS(2, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        TSS(2, D3DTSS_ALPHAARG1, D3DTA_CURRENT)}},
      {5, {}},
      {6,
       {TSS(2, D3DTSS_COLOROP, D3DTOP_ADD), TSS(2, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        TSS(2, D3DTSS_COLORARG2, D3DTA_CURRENT), TSS(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
      {7, {}},
      {9, {TSS(2, D3DTSS_COLOROP, D3DTOP_SELECTARG2), TSS(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2)}},
  };
  SetTexture(2, flat);
  for (const auto& c : cases) {
    SetTextureCombinePreset(2, c.preset);
    Apply();
    Strings expected = {TSS(2, D3DTSS_TEXCOORDINDEX, 0), TSS(2, D3DTSS_TEXTURETRANSFORMFLAGS, 0)};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(StageLines(2), expected) << "preset " << c.preset;
  }
  // The explicit combine goes through the argument and operation tables.
  SetTextureCombine(2, 5, 23, 6, 1, 12, 4);
  EXPECT_EQ(GetRenderStateStacks().stages[2].Get().preset, 0);
  Apply();
  EXPECT_TRUE(Has(TSS(2, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE)));
  EXPECT_TRUE(Has(TSS(2, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3)));
  EXPECT_TRUE(Has(TSS(2, D3DTSS_COLORARG2, D3DTA_TEXTURE | D3DTA_COMPLEMENT)));
  EXPECT_TRUE(Has(TSS(2, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE)));
  EXPECT_TRUE(Has(TSS(2, D3DTSS_ALPHAOP, D3DTOP_BLENDTEXTUREALPHA)));
  EXPECT_TRUE(Has(TSS(2, D3DTSS_ALPHAARG2, D3DTA_TEMP)));
}

TEST_F(TextureStageTest, GeneratedCoordinates) {
  SetTexture(2, flat);
  SetTexCoordGen(2, 6);
  Apply();
  EXPECT_TRUE(Has(TSS(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)));
  EXPECT_TRUE(Has(TSS(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3)));
  EXPECT_FALSE(Has(XF(D3DTS_TEXTURE0 + 2))) << "the stage's own flags are 0: no matrix";

  // Object-space projection: camera space back to the object, then the
  // stage's matrix.
  const CMatrix world(C3DVector(1, 2, 3)), view(C3DVector(0, 0, 10)), texture(2.0f);
  SetMatrix(kMatrixWorld, world);
  SetMatrix(kMatrixView, view);
  SetMatrix(kMatrixTexture0 + 2, texture);
  SetTexCoordGen(2, 3);
  transforms.clear();
  Apply();
  EXPECT_TRUE(Has(TSS(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION)));
  EXPECT_TRUE(Has(TSS(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2)));
  ASSERT_FALSE(transforms.empty());
  EXPECT_TRUE(SameMatrix(transforms.back(), texture.Multiply(view.Multiply(world).Invert())));

  SetTexCoordGen(2, 1);
  transforms.clear();
  Apply();
  EXPECT_TRUE(Has(TSS(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL)));
  ASSERT_FALSE(transforms.empty());
  EXPECT_EQ(transforms.back().m[3][0], 0.5f);
  EXPECT_EQ(transforms.back().m[0][0], 0.5f);
  EXPECT_EQ(transforms.back().m[2][2], 1.0f);
}

TEST_F(TextureStageTest, PixelShaderModeSendsOnlyTheStageNumbersAtEveryDraw) {
  SetPixelShaderMode(1);
  Apply();
  Apply();
  for (DWORD s = 0; s < 8; ++s) EXPECT_TRUE(Has(TSS(s, D3DTSS_TEXCOORDINDEX, s)));
  EXPECT_EQ(Count("tss 1 "), 1);
}

TEST(TextureStageTables, IndicesBecomeDirect3DValues) {
  EXPECT_EQ(TextureOperationToD3D(0), D3DTOP_DISABLE);
  EXPECT_EQ(TextureOperationToD3D(23), D3DTOP_DOTPRODUCT3);
  EXPECT_EQ(TextureOperationToD3D(24), D3DTOP_DISABLE);
  EXPECT_EQ(TextureFilterToD3D(4), D3DTEXF_PYRAMIDALQUAD);
  EXPECT_EQ(TextureFilterToD3D(5), D3DTEXF_GAUSSIANQUAD);
  EXPECT_EQ(TextureAddressToD3D(3), D3DTADDRESS_BORDER);
  EXPECT_EQ(TextureArgumentToD3D(2), D3DTA_SPECULAR);
  const struct {
    int32_t flags;
    DWORD d3d;
  } flags[] = {{0, D3DTTFF_DISABLE},
               {1, D3DTTFF_COUNT1},
               {3, D3DTTFF_COUNT2},
               {4, D3DTTFF_COUNT3},
               {0xF, D3DTTFF_COUNT4},
               {0x10, D3DTTFF_PROJECTED},
               {0x12, D3DTTFF_COUNT2 | D3DTTFF_PROJECTED}};
  for (const auto& f : flags) EXPECT_EQ(TextureTransformFlagsToD3D(f.flags), f.d3d) << f.flags;
}

}  // namespace
