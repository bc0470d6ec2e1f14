// The fixed-function pipeline against values computed here: texture stages,
// blending, alpha test, fog, lights, stencil, vertex blending, the clip plane
// and generated texture coordinates.
#include <array>
#include <cmath>
#include <functional>

#include "tests/platform/d3d9/fixture.h"

namespace d3d9_test {
namespace {

using Vec = std::array<double, 4>;  // r, g, b, a in 0..1

Vec FromArgb(DWORD c) {
  return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0,
          (c >> 24) / 255.0};
}
DWORD ToRgb(const Vec& v) {
  auto q = [](double x) { return int(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
  return Rgb(q(v[0]), q(v[1]), q(v[2]));
}
Vec Map(const Vec& a, const Vec& b, const std::function<double(double, double)>& f) {
  return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}

D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  return m;
}
D3DMATRIX Translate(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

constexpr DWORD kTexel = 0x99CC6633, kDiffuse = 0x808040FF, kFactor = 0x4D339966,
                kSpecular = 0x001A334D;

class Pipeline : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    PlainStates();
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
  }
  void Stage(DWORD stage, DWORD op, DWORD a1, DWORD a2, DWORD a0 = D3DTA_CURRENT) {
    dev_->SetTextureStageState(stage, D3DTSS_COLOROP, op);
    dev_->SetTextureStageState(stage, D3DTSS_COLORARG1, a1);
    dev_->SetTextureStageState(stage, D3DTSS_COLORARG2, a2);
    dev_->SetTextureStageState(stage, D3DTSS_COLORARG0, a0);
  }
  void AlphaStage(DWORD stage, DWORD op, DWORD a1, DWORD a2, DWORD a0 = D3DTA_CURRENT) {
    dev_->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
    dev_->SetTextureStageState(stage, D3DTSS_ALPHAARG1, a1);
    dev_->SetTextureStageState(stage, D3DTSS_ALPHAARG2, a2);
    dev_->SetTextureStageState(stage, D3DTSS_ALPHAARG0, a0);
  }
};

TEST_F(Pipeline, EveryColourOperationOnKnownTexelAndDiffuse) {
  const Vec T = FromArgb(kTexel), D = FromArgb(kDiffuse), F = FromArgb(kFactor);
  auto rgb = [](const std::function<double(int)>& f) { return Vec{f(0), f(1), f(2), 1}; };
  double dot = 4 * ((T[0] - .5) * (D[0] - .5) + (T[1] - .5) * (D[1] - .5) + (T[2] - .5) * (D[2] - .5));
  struct Case {
    const char* name;
    DWORD op, a1, a2, a0;
    Vec want;
  } cases[] = {
      {"SELECTARG1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, T},
      {"SELECTARG2", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, D},
      {"MODULATE", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return T[i] * D[i]; })},
      {"MODULATE2X", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return 2 * T[i] * D[i]; })},
      {"MODULATE4X", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return 4 * T[i] * D[i]; })},
      {"ADD", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return T[i] + D[i]; })},
      {"ADDSIGNED", D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return T[i] + D[i] - .5; })},
      {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return 2 * (T[i] + D[i] - .5); })},
      {"SUBTRACT", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return T[i] - D[i]; })},
      {"ADDSMOOTH", D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return T[i] + D[i] - T[i] * D[i]; })},
      {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, 0, rgb([&](int i) { return T[i] * D[3] + F[i] * (1 - D[3]); })},
      {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0, rgb([&](int i) { return F[i] * T[3] + D[i] * (1 - T[3]); })},
      {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return T[i] * F[3] + D[i] * (1 - F[3]); })},
      {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, 0, rgb([&](int i) { return T[i] * D[3] + F[i] * (1 - D[3]); })},
      {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0, rgb([&](int i) { return F[i] + D[i] * (1 - T[3]); })},
      {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return T[i] + T[3] * D[i]; })},
      {"MODULATECOLOR_ADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return T[i] * D[i] + T[3]; })},
      {"MODULATEINVALPHA_ADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return (1 - T[3]) * D[i] + T[i]; })},
      {"MODULATEINVCOLOR_ADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int i) { return (1 - T[i]) * D[i] + T[3]; })},
      {"DOTPRODUCT3", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, rgb([&](int) { return dot; })},
      {"MULTIPLYADD", D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, rgb([&](int i) { return F[i] + T[i] * D[i]; })},
      {"LERP", D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, rgb([&](int i) { return F[i] * T[i] + (1 - F[i]) * D[i]; })},
      {"COMPLEMENT", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0, 0, rgb([&](int i) { return 1 - T[i]; })},
      {"ALPHAREPLICATE", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, 0, 0, rgb([&](int) { return T[3]; })},
      {"COMPLEMENT|ALPHAREPLICATE", D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE, 0, 0, rgb([&](int) { return 1 - D[3]; })},
      {"TFACTOR", D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0, 0, F},
      {"CONSTANT", D3DTOP_MODULATE, D3DTA_CONSTANT, D3DTA_TEXTURE, 0, rgb([&](int i) { return (i == 1 ? 0x40 / 255.0 : 1.0) * T[i]; })},
      {"SPECULAR", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_SPECULAR, 0, FromArgb(kSpecular)},
      {"CURRENT is diffuse at stage 0", D3DTOP_SELECTARG1, D3DTA_CURRENT, 0, 0, D},
  };
  dev_->SetTexture(0, SolidTexture(kTexel));
  dev_->SetTextureStageState(0, D3DTSS_CONSTANT, 0xFFFF40FF);
  for (const Case& c : cases) {
    Stage(0, c.op, c.a1, c.a2, c.a0);
    ASSERT_EQ(FullQuad(kDiffuse, kSpecular), D3D_OK);
    EXPECT_TRUE(Near(Pixel(7, 7), ToRgb(c.want))) << c.name;
  }
}

TEST_F(Pipeline, AlphaOperationsTempRegisterAndStageChains) {
  const Vec T = FromArgb(kTexel), D = FromArgb(kDiffuse), F = FromArgb(kFactor);
  dev_->SetTexture(0, SolidTexture(kTexel));
  // Stage 1 shows stage 0's alpha as grey.
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  Stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE, 0);
  AlphaStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
  struct Case {
    const char* name;
    DWORD op, a1, a2;
    double want;
  } cases[] = {{"SELECTARG1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, T[3]},
               {"SELECTARG2", D3DTOP_SELECTARG2, 0, D3DTA_DIFFUSE, D[3]},
               {"MODULATE", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, T[3] * D[3]},
               {"ADD", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR, T[3] + F[3]},
               {"SUBTRACT", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, T[3] - D[3]},
               {"COMPLEMENT", D3DTOP_SELECTARG1, D3DTA_TFACTOR | D3DTA_COMPLEMENT, 0, 1 - F[3]}};
  for (const Case& c : cases) {
    AlphaStage(0, c.op, c.a1, c.a2);
    ASSERT_EQ(FullQuad(kDiffuse), D3D_OK);
    EXPECT_TRUE(Near(Pixel(7, 7), ToRgb({c.want, c.want, c.want, 1}))) << c.name;
  }

  // Stage 0 writes TEMP; stage 1 modulates diffuse; stage 2 adds TEMP back.
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  dev_->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
  Stage(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR);
  AlphaStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
  Stage(2, D3DTOP_ADD, D3DTA_TEMP, D3DTA_CURRENT);
  AlphaStage(2, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
  ASSERT_EQ(FullQuad(kDiffuse), D3D_OK);
  Vec want = Map(Map(D, F, [](double a, double b) { return a * b; }), T,
                 [](double a, double b) { return a + b; });
  EXPECT_TRUE(Near(Pixel(7, 7), ToRgb(want)));
  // A disabled stage ends the chain.
  Stage(1, D3DTOP_DISABLE, 0, 0);
  dev_->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
  ASSERT_EQ(FullQuad(kDiffuse), D3D_OK);
  EXPECT_TRUE(Near(Pixel(7, 7), ToRgb(T)));
  // A stage that reads a texture it does not have passes its input on.
  dev_->SetTexture(0, nullptr);
  Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  ASSERT_EQ(FullQuad(kDiffuse), D3D_OK);
  EXPECT_TRUE(Near(Pixel(7, 7), ToRgb(D)));
}

TEST_F(Pipeline, EveryBlendFactorAndOperation) {
  const DWORD dst = 0xFF336699, src = 0x40CC9966, factor = 0x80204060;
  const Vec S = FromArgb(src), Dv = FromArgb(dst), B = FromArgb(factor);
  const Vec Dst = {Dv[0], Dv[1], Dv[2], 1.0};  // an X8 target reads alpha as 1
  auto fac = [&](DWORD f) -> Vec {
    switch (f) {
      case D3DBLEND_ZERO: return {0, 0, 0, 0};
      case D3DBLEND_ONE: return {1, 1, 1, 1};
      case D3DBLEND_SRCCOLOR: return S;
      case D3DBLEND_INVSRCCOLOR: return Map(S, S, [](double a, double) { return 1 - a; });
      case D3DBLEND_SRCALPHA: return {S[3], S[3], S[3], S[3]};
      case D3DBLEND_INVSRCALPHA: return {1 - S[3], 1 - S[3], 1 - S[3], 1 - S[3]};
      case D3DBLEND_DESTALPHA: return {1, 1, 1, 1};
      case D3DBLEND_INVDESTALPHA: return {0, 0, 0, 0};
      case D3DBLEND_DESTCOLOR: return Dst;
      case D3DBLEND_INVDESTCOLOR: return Map(Dst, Dst, [](double a, double) { return 1 - a; });
      case D3DBLEND_SRCALPHASAT: {
        double f = std::min(S[3], 1 - Dst[3]);
        return {f, f, f, 1};
      }
      case D3DBLEND_BLENDFACTOR: return B;
      default: return Map(B, B, [](double a, double) { return 1 - a; });
    }
  };
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev_->SetRenderState(D3DRS_BLENDFACTOR, factor);
  Stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  AlphaStage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  auto run = [&](DWORD s, DWORD d, DWORD op) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, dst, 1, 0);
    dev_->SetRenderState(D3DRS_SRCBLEND, s);
    dev_->SetRenderState(D3DRS_DESTBLEND, d);
    dev_->SetRenderState(D3DRS_BLENDOP, op);
    EXPECT_EQ(FullQuad(src), D3D_OK);
    return Pixel(4, 4);
  };
  for (DWORD f = D3DBLEND_ZERO; f <= D3DBLEND_INVBLENDFACTOR; ++f) {
    if (f == D3DBLEND_BOTHSRCALPHA || f == D3DBLEND_BOTHINVSRCALPHA) continue;
    // The factor on the source against ONE, then on the destination against ZERO.
    Vec a = Map(Map(S, fac(f), [](double x, double y) { return x * y; }), Dst,
                [](double x, double y) { return x + y; });
    EXPECT_TRUE(Near(run(f, D3DBLEND_ONE, D3DBLENDOP_ADD), ToRgb(a))) << "source factor " << f;
    if (f == D3DBLEND_SRCALPHASAT) continue;  // a source-only factor
    Vec b = Map(Dst, fac(f), [](double x, double y) { return x * y; });
    EXPECT_TRUE(Near(run(D3DBLEND_ZERO, f, D3DBLENDOP_ADD), ToRgb(b))) << "dest factor " << f;
  }
  const Vec sa = fac(D3DBLEND_SRCALPHA), isa = fac(D3DBLEND_INVSRCALPHA);
  struct OpCase {
    DWORD op;
    std::function<double(double, double)> f;  // (src term, dst term)
  } ops[] = {{D3DBLENDOP_ADD, [](double s, double d) { return s + d; }},
             {D3DBLENDOP_SUBTRACT, [](double s, double d) { return s - d; }},
             {D3DBLENDOP_REVSUBTRACT, [](double s, double d) { return d - s; }}};
  for (const OpCase& o : ops) {
    Vec want;
    for (int i = 0; i < 4; ++i) want[size_t(i)] = o.f(S[size_t(i)] * sa[size_t(i)], Dst[size_t(i)] * isa[size_t(i)]);
    EXPECT_TRUE(Near(run(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, o.op), ToRgb(want))) << "op " << o.op;
  }
  // MIN and MAX ignore the factors.
  EXPECT_TRUE(Near(run(D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLENDOP_MIN),
                   ToRgb(Map(S, Dst, [](double a, double b) { return std::min(a, b); }))));
  EXPECT_TRUE(Near(run(D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLENDOP_MAX),
                   ToRgb(Map(S, Dst, [](double a, double b) { return std::max(a, b); }))));
  Vec both;
  for (int i = 0; i < 4; ++i) both[size_t(i)] = S[size_t(i)] * sa[size_t(i)] + Dst[size_t(i)] * isa[size_t(i)];
  EXPECT_TRUE(Near(run(D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD), ToRgb(both)));
  // The colour write mask keeps the masked channels.
  dev_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
  DWORD masked = run(D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD);
  EXPECT_EQ(masked, (src & 0xFF0000) | (dst & 0x00FFFF));
}

TEST_F(Pipeline, AlphaTestComparesTheEightBitAlphaWithTheReference) {
  Stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  AlphaStage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  struct Case {
    DWORD func, ref;
    bool drawn;
  } cases[] = {{D3DCMP_GREATER, 127, true},     {D3DCMP_GREATER, 128, false},
               {D3DCMP_GREATEREQUAL, 128, true}, {D3DCMP_GREATEREQUAL, 129, false},
               {D3DCMP_LESS, 129, true},        {D3DCMP_LESS, 128, false},
               {D3DCMP_LESSEQUAL, 128, true},    {D3DCMP_LESSEQUAL, 127, false},
               {D3DCMP_EQUAL, 128, true},       {D3DCMP_EQUAL, 127, false},
               {D3DCMP_NOTEQUAL, 127, true},     {D3DCMP_NOTEQUAL, 128, false},
               {D3DCMP_ALWAYS, 255, true},       {D3DCMP_NEVER, 0, false}};
  for (const Case& c : cases) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    dev_->SetRenderState(D3DRS_ALPHAREF, c.ref);
    ASSERT_EQ(FullQuad(0x80FFFFFF), D3D_OK);
    EXPECT_EQ(Pixel(3, 3), c.drawn ? 0xFFFFFFu : 0u) << "func " << c.func << " ref " << c.ref;
  }
}

// A perspective camera at the origin looking down +z with a 90 degree view.
class Scene : public Pipeline {
 protected:
  void SetUp() override {
    Pipeline::SetUp();
    D3DMATRIX proj{};
    float n = 1, f = 100;
    proj.m[0][0] = proj.m[1][1] = 1;
    proj.m[2][2] = f / (f - n);
    proj.m[2][3] = 1;
    proj.m[3][2] = -n * f / (f - n);
    dev_->SetTransform(D3DTS_PROJECTION, &proj);
    Stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  }
  struct LitVertex {
    float x, y, z, nx, ny, nz;
    DWORD diffuse;
  };
  // A quad at depth z facing the camera, four times wider than the view there.
  HRESULT Wall(float z, DWORD diffuse, bool normals = false) {
    float a = 2 * z;
    if (normals) {
      std::vector<LitVertex> v = {{-a, a, z, 0, 0, -1, diffuse}, {a, a, z, 0, 0, -1, diffuse},
                                  {-a, -a, z, 0, 0, -1, diffuse}, {a, -a, z, 0, 0, -1, diffuse}};
      return Draw(D3DPT_TRIANGLESTRIP, v, D3DFVF_XYZ | D3DFVF_NORMAL, 2);
    }
    struct V {
      float x, y, z;
      DWORD c;
    };
    std::vector<V> v = {{-a, a, z, diffuse}, {a, a, z, diffuse}, {-a, -a, z, diffuse}, {a, -a, z, diffuse}};
    return Draw(D3DPT_TRIANGLESTRIP, v, D3DFVF_XYZ | D3DFVF_DIFFUSE, 2);
  }
};

TEST_F(Scene, TableFogAtKnownDepths) {
  const DWORD fog = 0xFF0040C0;
  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev_->SetRenderState(D3DRS_FOGCOLOR, fog);
  dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
  dev_->SetRenderState(D3DRS_FOGSTART, FloatBits(10));
  dev_->SetRenderState(D3DRS_FOGEND, FloatBits(30));
  struct Case {
    DWORD mode;
    float density, depth;
    double f;  // the share of the surface colour
  } cases[] = {{D3DFOG_LINEAR, 0, 20, 0.5},          {D3DFOG_LINEAR, 0, 5, 1.0},
               {D3DFOG_LINEAR, 0, 40, 0.0},          {D3DFOG_LINEAR, 0, 25, 0.25},
               {D3DFOG_EXP, 0.05f, 20, std::exp(-1.0)}, {D3DFOG_EXP, 0.02f, 10, std::exp(-0.2)},
               {D3DFOG_EXP2, 0.05f, 20, std::exp(-1.0)}, {D3DFOG_EXP2, 0.05f, 10, std::exp(-0.25)}};
  const Vec white = {1, 1, 1, 1}, F = FromArgb(fog);
  for (const Case& c : cases) {
    dev_->SetRenderState(D3DRS_FOGTABLEMODE, c.mode);
    dev_->SetRenderState(D3DRS_FOGDENSITY, FloatBits(c.density));
    ASSERT_EQ(Wall(c.depth, 0xFFFFFFFF), D3D_OK);
    Vec want = Map(white, F, [&](double s, double g) { return c.f * s + (1 - c.f) * g; });
    EXPECT_TRUE(Near(Pixel(8, 8), ToRgb(want))) << "mode " << c.mode << " depth " << c.depth;
  }
}

TEST_F(Scene, DirectionalPointAndSpotLightsOnAKnownNormal) {
  dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DMATERIAL9 mat{};
  mat.Diffuse = {1, 1, 1, 1};
  mat.Ambient = {0.5f, 0.5f, 0.5f, 1};
  mat.Power = 8;
  dev_->SetMaterial(&mat);
  const float z = 5, a = 2 * z;
  const double d = std::sqrt(2 * a * a + z * z), cosine = z / d;  // at every corner
  const D3DCOLORVALUE colour = {0.8f, 0.4f, 0.6f, 1};
  struct Case {
    const char* name;
    D3DLIGHT9 light;
    double scale;  // of the light's diffuse colour
  };
  D3DLIGHT9 dir{};
  dir.Type = D3DLIGHT_DIRECTIONAL;
  dir.Diffuse = colour;
  dir.Direction = {0, 0, 1};
  D3DLIGHT9 slanted = dir;
  slanted.Direction = {0, -1, 1};
  D3DLIGHT9 point{};
  point.Type = D3DLIGHT_POINT;
  point.Diffuse = colour;
  point.Range = 100;
  point.Attenuation0 = 1;
  point.Attenuation1 = 0.05f;
  D3DLIGHT9 far = point;
  far.Range = float(d) - 1;  // every corner out of range
  D3DLIGHT9 spot = point;
  spot.Type = D3DLIGHT_SPOT;
  spot.Direction = {0, 0, 1};
  spot.Falloff = 1;
  double corner = std::acos(cosine);
  spot.Theta = float(corner);        // inner cone: half the corner angle
  spot.Phi = float(corner * 3);      // outer cone: one and a half times it
  double cs = std::cos(corner / 2), cp = std::cos(corner * 1.5);
  Case cases[] = {{"directional", dir, 1.0},
                  {"slanted", slanted, std::sqrt(0.5)},
                  {"point", point, cosine / (1 + 0.05 * d)},
                  {"point out of range", far, 0.0},
                  {"spot", spot, cosine / (1 + 0.05 * d) * (cosine - cp) / (cs - cp)}};
  for (const Case& c : cases) {
    dev_->SetLight(0, &c.light);
    dev_->LightEnable(0, TRUE);
    ASSERT_EQ(Wall(z, 0, true), D3D_OK);
    Vec want = {colour.r * c.scale, colour.g * c.scale, colour.b * c.scale, 1};
    EXPECT_TRUE(Near(Pixel(8, 8), ToRgb(want))) << c.name;
  }
  // Global ambient times the material's ambient, plus the light's ambient.
  dev_->LightEnable(0, FALSE);
  dev_->SetRenderState(D3DRS_AMBIENT, 0xFF402000);
  ASSERT_EQ(Wall(z, 0, true), D3D_OK);
  EXPECT_TRUE(Near(Pixel(8, 8), Rgb(0x20, 0x10, 0)));
  D3DLIGHT9 amb = dir;
  amb.Diffuse = {0, 0, 0, 0};
  amb.Ambient = {0.2f, 0.2f, 0.2f, 0};
  dev_->SetLight(1, &amb);
  dev_->LightEnable(1, TRUE);
  ASSERT_EQ(Wall(z, 0, true), D3D_OK);
  EXPECT_TRUE(Near(Pixel(8, 8), ToRgb({0.5 * (0x40 / 255.0 + 0.2), 0.5 * (0x20 / 255.0 + 0.2), 0.1, 1})));
  // Specular highlights with a local viewer: H = unit(V + L) at each corner.
  dev_->LightEnable(1, FALSE);
  dev_->SetRenderState(D3DRS_AMBIENT, 0);
  dev_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  D3DMATERIAL9 shiny{};
  shiny.Specular = {1, 1, 1, 1};
  shiny.Power = 8;
  dev_->SetMaterial(&shiny);
  D3DLIGHT9 spec = dir;
  spec.Diffuse = {0, 0, 0, 0};
  spec.Specular = {0.5f, 0.75f, 1, 0};
  dev_->SetLight(0, &spec);
  dev_->LightEnable(0, TRUE);
  ASSERT_EQ(Wall(z, 0, true), D3D_OK);
  double vx = -a / d, vz = -z / d;  // towards the camera from a corner
  double hx = vx, hy = vx, hz = vz - 1, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  double highlight = std::pow(-hz / hl, 8);
  EXPECT_TRUE(Near(Pixel(8, 8), ToRgb({0.5 * highlight, 0.75 * highlight, highlight, 1})));
  D3DLIGHT9 got;
  EXPECT_EQ(dev_->GetLight(7, &got), D3DERR_INVALIDCALL);
  D3DLIGHT9 broken = dir;
  broken.Type = 9;
  EXPECT_EQ(dev_->SetLight(2, &broken), D3DERR_INVALIDCALL);
}

TEST_F(Pipeline, StencilIncrementsAndTwoSidedOperations) {
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0, 1, 0);
  dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
  dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  for (int i = 0; i < 3; ++i) FullQuad(0xFFFFFFFF);
  Quad(-0.5f, -0.5f, 7.5f, 15.5f, 0xFFFFFFFF);  // the left half gets a fourth
  dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  auto visible = [&](DWORD ref, UINT x) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev_->SetRenderState(D3DRS_STENCILREF, ref);
    FullQuad(0xFFFFFFFF);
    return Pixel(x, 8) != 0;
  };
  EXPECT_TRUE(visible(3, 12));
  EXPECT_FALSE(visible(3, 2));
  EXPECT_TRUE(visible(4, 2));
  // INCRSAT stops at 255 where INCR wraps to 0.
  struct Sat {
    DWORD op;
    DWORD after;
  } sats[] = {{D3DSTENCILOP_INCRSAT, 255}, {D3DSTENCILOP_INCR, 0}, {D3DSTENCILOP_DECRSAT, 254},
              {D3DSTENCILOP_INVERT, 0}, {D3DSTENCILOP_ZERO, 0}, {D3DSTENCILOP_REPLACE, 9}};
  for (const Sat& s : sats) {
    dev_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 255);
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev_->SetRenderState(D3DRS_STENCILPASS, s.op);
    dev_->SetRenderState(D3DRS_STENCILREF, 9);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    FullQuad(0xFFFFFFFF);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    EXPECT_TRUE(visible(s.after, 8)) << "op " << s.op;
  }
  // Two-sided: clockwise faces use the front operations, counter-clockwise the CCW ones.
  dev_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0);
  dev_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
  dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  dev_->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
  dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  dev_->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_INCR);
  dev_->SetRenderState(D3DRS_STENCILREF, 5);
  dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  Quad(-0.5f, -0.5f, 7.5f, 15.5f, 0xFFFFFFFF);  // clockwise on the left
  std::vector<TLVertex> ccw = {{7.5f, -0.5f, 0.5f, 1, ~0u, 0, 0, 0},
                               {7.5f, 15.5f, 0.5f, 1, ~0u, 0, 0, 0},
                               {15.5f, -0.5f, 0.5f, 1, ~0u, 0, 0, 0},
                               {15.5f, 15.5f, 0.5f, 1, ~0u, 0, 0, 0}};
  Draw(D3DPT_TRIANGLESTRIP, ccw, kTLFvf, 2);  // counter-clockwise on the right
  dev_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
  dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  EXPECT_TRUE(visible(5, 2));
  EXPECT_TRUE(visible(1, 12));
  // Culling: counter-clockwise triangles go by default.
  dev_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  Draw(D3DPT_TRIANGLESTRIP, ccw, kTLFvf, 2);
  Quad(-0.5f, -0.5f, 7.5f, 15.5f, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(12, 8), 0u);
  EXPECT_EQ(Pixel(2, 8), 0xFFFFFFu);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  Draw(D3DPT_TRIANGLESTRIP, ccw, kTLFvf, 2);
  Quad(-0.5f, -0.5f, 7.5f, 15.5f, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(12, 8), 0xFFFFFFu);
  EXPECT_EQ(Pixel(2, 8), 0u);
}

TEST_F(Pipeline, DepthTestAndWriteMask) {
  dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
  struct Case {
    DWORD func;
    bool nearer_drawn, farther_drawn;
  } cases[] = {{D3DCMP_LESSEQUAL, true, false}, {D3DCMP_GREATER, false, true},
               {D3DCMP_ALWAYS, true, true},     {D3DCMP_NEVER, false, false}};
  for (const Case& c : cases) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
    dev_->SetRenderState(D3DRS_ZFUNC, c.func);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    Quad(-0.5f, -0.5f, 7.5f, 15.5f, 0xFFFF0000, 0, 0.25f);
    Quad(7.5f, -0.5f, 15.5f, 15.5f, 0xFF00FF00, 0, 0.75f);
    EXPECT_EQ(Pixel(2, 2) != 0, c.nearer_drawn) << c.func;
    EXPECT_EQ(Pixel(12, 2) != 0, c.farther_drawn) << c.func;
  }
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  FullQuad(0xFFFF0000, 0, 0.3f);
  FullQuad(0xFF00FF00, 0, 0.6f);  // behind: hidden
  EXPECT_EQ(Pixel(5, 5), 0xFF0000u);
}

// World matrices blended by weights, seen through identity view and projection.
class Blending : public Pipeline {
 protected:
  // A 4x4-pixel square centred on the origin, of colour c; returns the x of
  // the first covered pixel on row 8, or -1.
  template <class V>
  int DrawAndFind(std::vector<V> v, DWORD fvf) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, v, fvf, 2), D3D_OK);
    auto px = ReadBack();
    for (int x = 0; x < 16; ++x)
      if (px[8 * 16 + size_t(x)]) return x;
    return -1;
  }
};

TEST_F(Blending, OneToThreeWeightsAndIndexedMatrices) {
  const float tx[] = {0.5f, -0.5f, 0.25f, -0.25f};
  for (int i = 0; i < 4; ++i) {
    D3DMATRIX m = Translate(tx[i], 0, 0.5f);
    dev_->SetTransform(D3DTS_WORLDMATRIX(DWORD(i)), &m);
  }
  D3DMATRIX far = Translate(0.625f, 0, 0.5f);
  dev_->SetTransform(D3DTS_WORLDMATRIX(9), &far);
  // The covered x range of a square of half-size 0.25 moved by t starts at
  // pixel 8 + 8t - 2 (rounded up to the next centre).
  auto first = [](double t) { return int(std::ceil(8 + 8 * t - 2)); };
  struct B1 { float x, y, z, w0; DWORD c; };
  struct B2 { float x, y, z, w0, w1; DWORD c; };
  struct B3 { float x, y, z, w0, w1, w2; DWORD c; };
  auto square = [](auto proto) {
    std::vector<decltype(proto)> v(4, proto);
    const float xy[4][2] = {{-0.25f, 0.25f}, {0.25f, 0.25f}, {-0.25f, -0.25f}, {0.25f, -0.25f}};
    for (int i = 0; i < 4; ++i) {
      v[size_t(i)].x = xy[i][0];
      v[size_t(i)].y = xy[i][1];
    }
    return v;
  };
  dev_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  EXPECT_EQ(DrawAndFind(square(B1{0, 0, 0, 0.75f, ~0u}), D3DFVF_XYZB1 | D3DFVF_DIFFUSE),
            first(0.75 * 0.5 + 0.25 * -0.5));
  dev_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
  EXPECT_EQ(DrawAndFind(square(B2{0, 0, 0, 0.5f, 0.25f, ~0u}), D3DFVF_XYZB2 | D3DFVF_DIFFUSE),
            first(0.5 * 0.5 + 0.25 * -0.5 + 0.25 * 0.25));
  dev_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_3WEIGHTS);
  EXPECT_EQ(DrawAndFind(square(B3{0, 0, 0, 0.25f, 0.25f, 0.25f, ~0u}), D3DFVF_XYZB3 | D3DFVF_DIFFUSE),
            first(0.25 * (0.5 - 0.5 + 0.25 - 0.25)));
  // Indexed: one weight and the matrix numbers in the last beta.
  struct I1 { float x, y, z, w0; uint8_t idx[4]; DWORD c; };
  dev_->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
  dev_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  EXPECT_EQ(DrawAndFind(square(I1{0, 0, 0, 0.5f, {9, 2, 0, 0}, ~0u}),
                        D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE),
            first(0.5 * 0.625 + 0.5 * 0.25));
  // Blending off: the world matrix alone.
  dev_->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  dev_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  EXPECT_EQ(DrawAndFind(square(B1{0, 0, 0, 0.0f, ~0u}), D3DFVF_XYZB1 | D3DFVF_DIFFUSE), first(0.5));
}

TEST_F(Blending, ClipPlaneInWorldSpaceAndGeneratedProjectedCoordinates) {
  struct V {
    float x, y, z;
    DWORD c;
  };
  std::vector<V> full = {{-1, 1, 0.5f, ~0u}, {1, 1, 0.5f, ~0u}, {-1, -1, 0.5f, ~0u}, {1, -1, 0.5f, ~0u}};
  D3DMATRIX world = Translate(0.25f, 0, 0);
  dev_->SetTransform(D3DTS_WORLD, &world);
  const float plane[4] = {-1, 0, 0, 0.5f};  // keeps world x <= 0.5
  dev_->SetClipPlane(0, plane);
  dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, full, D3DFVF_XYZ | D3DFVF_DIFFUSE, 2), D3D_OK);
  EXPECT_EQ(Pixel(11, 8), 0xFFFFFFu);  // x = 0.375
  EXPECT_EQ(Pixel(13, 8), 0u);         // x = 0.625
  dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  world = Identity();
  dev_->SetTransform(D3DTS_WORLD, &world);

  // Camera-space positions through a texture matrix, projected on the third component:
  // u = (x + z) / (2z) with z = 2 picks the left texel left of x = 0.
  DWORD texels[2] = {0xFFFF0000, 0xFF00FF00};
  dev_->SetTexture(0, MakeTexture(2, 1, D3DFMT_X8R8G8B8, texels, 8, 1));
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  dev_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  D3DMATRIX tm{};
  tm.m[0][0] = 1;  // u' = x + z
  tm.m[2][0] = 1;
  tm.m[1][1] = 1;  // v' = y + z
  tm.m[2][1] = 1;
  tm.m[2][2] = 2;  // w' = 2z
  dev_->SetTransform(D3DTS_TEXTURE0, &tm);
  D3DMATRIX proj = Identity();
  proj.m[2][2] = 0.25f;  // keeps z = 2 inside the depth range
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
  for (auto& v : full) v.z = 2;
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, full, D3DFVF_XYZ | D3DFVF_DIFFUSE, 2), D3D_OK);
  EXPECT_EQ(Pixel(6, 8), 0xFF0000u);   // x = -0.25: u = 0.4375
  EXPECT_EQ(Pixel(10, 8), 0x00FF00u);  // x = 0.25: u = 0.5625
  // Camera-space normals as coordinates: a normal facing left picks the left texel.
  struct NV {
    float x, y, z, nx, ny, nz;
  };
  dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  dev_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  D3DMATRIX half{};
  half.m[0][0] = 0.5f;  // u = 0.5 nx + 0.5
  half.m[3][0] = 0.5f;
  dev_->SetTransform(D3DTS_TEXTURE0, &half);
  for (float nx : {-0.8f, 0.8f}) {
    std::vector<NV> n = {{-1, 1, 2, nx, 0, -0.6f}, {1, 1, 2, nx, 0, -0.6f},
                         {-1, -1, 2, nx, 0, -0.6f}, {1, -1, 2, nx, 0, -0.6f}};
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, n, D3DFVF_XYZ | D3DFVF_NORMAL, 2), D3D_OK);
    EXPECT_EQ(Pixel(8, 8), nx < 0 ? 0xFF0000u : 0x00FF00u) << nx;
  }
  dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  dev_->SetTransform(D3DTS_TEXTURE0, &tm);
  // Without the divide the same coordinates wrap the other way.
  dev_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, full, D3DFVF_XYZ | D3DFVF_DIFFUSE, 2), D3D_OK);
  EXPECT_EQ(Pixel(6, 8), 0x00FF00u);   // u = 1.75
  EXPECT_EQ(Pixel(10, 8), 0xFF0000u);  // u = 2.25
}

TEST_F(Pipeline, SamplerAddressModesAndMipFilters) {
  DWORD texels[2] = {0xFFFF0000, 0xFF00FF00};
  dev_->SetTexture(0, MakeTexture(2, 1, D3DFMT_X8R8G8B8, texels, 8, 1));
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  dev_->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF0000FF);
  // u runs from 0 to 4 over the width: pixel x samples u = (x + 0.5) / 4.
  std::vector<TLVertex> v = {{-0.5f, -0.5f, 0.5f, 1, ~0u, 0, 0, 0},
                             {15.5f, -0.5f, 0.5f, 1, ~0u, 0, 4, 0},
                             {-0.5f, 15.5f, 0.5f, 1, ~0u, 0, 0, 1},
                             {15.5f, 15.5f, 0.5f, 1, ~0u, 0, 4, 1}};
  const DWORD R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
  struct Case {
    DWORD mode;
    DWORD at1, at5, at9;  // u = 0.375, 1.375, 2.375
  } cases[] = {{D3DTADDRESS_WRAP, R, R, R},   {D3DTADDRESS_CLAMP, R, G, G},
               {D3DTADDRESS_MIRROR, R, G, R}, {D3DTADDRESS_BORDER, R, B, B},
               {D3DTADDRESS_MIRRORONCE, R, G, G}};
  for (const Case& c : cases) {
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, v, kTLFvf, 2), D3D_OK);
    auto px = ReadBack();
    EXPECT_EQ(px[8 * 16 + 1], c.at1) << "mode " << c.mode;
    EXPECT_EQ(px[8 * 16 + 5], c.at5) << "mode " << c.mode;
    EXPECT_EQ(px[8 * 16 + 9], c.at9) << "mode " << c.mode;
  }

  // Three levels of distinct colours; a 4x4 texture on 2x2 pixels reads level 1.
  IDirect3DTexture9* mip = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &mip, nullptr), D3D_OK);
  Own(mip);
  const DWORD colours[3] = {R, G, B};
  for (UINT level = 0; level < 3; ++level) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(mip->LockRect(level, &lr, nullptr, 0), D3D_OK);
    UINT n = 4 >> level;
    for (UINT y = 0; y < n; ++y)
      for (UINT x = 0; x < n; ++x)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &colours[level], 4);
    mip->UnlockRect(level);
  }
  dev_->SetTexture(0, mip);
  dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  struct MipCase {
    DWORD mip_filter;
    float size;
    DWORD want;
  } mips[] = {{D3DTEXF_NONE, 2, R}, {D3DTEXF_POINT, 2, G}, {D3DTEXF_POINT, 1, B}, {D3DTEXF_POINT, 16, R}};
  for (const MipCase& m : mips) {
    dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, m.mip_filter);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    Quad(-0.5f, -0.5f, m.size - 0.5f, m.size - 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(0, 0), m.want) << "filter " << m.mip_filter << " size " << m.size;
  }
}

TEST_F(Pipeline, FlatShadingTakesEachTrianglesFirstVertex) {
  Stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  std::vector<TLVertex> v = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                             {15.5f, -0.5f, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                             {-0.5f, 15.5f, 0.5f, 1, 0xFF0000FF, 0, 0, 0},
                             {15.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
  dev_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, v, kTLFvf, 2), D3D_OK);
  EXPECT_EQ(Pixel(2, 2), 0xFF0000u);
  EXPECT_EQ(Pixel(13, 13), 0x00FF00u);
  dev_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, v, kTLFvf, 2), D3D_OK);
  DWORD mixed = Pixel(2, 2);
  EXPECT_NE(mixed, 0xFF0000u);
  EXPECT_GT(mixed & 0xFF, 0u);  // some blue from the third vertex
}

TEST_F(Pipeline, ProgramsAreBuiltOncePerStateCombination) {
  int before = d3d9::ProgramBuildCount(dev_);
  for (int i = 0; i < 5; ++i) {
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, i % 2);  // GL state only
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, DWORD(i));  // a uniform
    FullQuad(0xFFFFFFFF);
  }
  EXPECT_EQ(d3d9::ProgramBuildCount(dev_), before + 1);
  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  FullQuad(0xFFFFFFFF);
  FullQuad(0xFFFFFFFF);
  EXPECT_EQ(d3d9::ProgramBuildCount(dev_), before + 2);
}

}  // namespace
}  // namespace d3d9_test
