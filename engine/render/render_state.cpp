#include "engine/render/render_state.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/render/d3d_device.h"
#include "engine/render/resources.h"

namespace {

CDirect3DDevice* g_device = nullptr;

constexpr CRasterState kRasterDefaults{};
constexpr CDepthState kDepthDefaults{};
constexpr CStencilState kStencilDefaults{};
constexpr CAlphaTestState kAlphaTestDefaults{};
constexpr CFogState kFogDefaults{};
constexpr CBlendState kBlendDefaults{};
constexpr CColorState kColorDefaults{};
constexpr CLightingState kLightingDefaults{};
constexpr CMaterialState kMaterialDefaults{};
constexpr CUserConstantState kUserConstantDefaults{};
constexpr CGeometryState kGeometryDefaults{};
constexpr CLightState kLightDefaults{};
constexpr CTextureBindingState kBindingDefaults{};
constexpr CTextureStageState kStageDefaults{};

void InitializeStacks(CRenderStateStacks& s);

// Created and set to the start-up state on first use, whichever module
// touches the state first; it lives until the process ends, so nothing that
// runs at exit finds it gone.
CRenderStateStacks& Stacks() {
  static CRenderStateStacks* stacks = [] {
    auto* s = new CRenderStateStacks;
    InitializeStacks(*s);
    return s;
  }();
  return *stacks;
}

// Engine index -> Direct3D value; an index outside a table gives its first
// entry rather than reading past it.
template <size_t N>
DWORD Lookup(const DWORD (&table)[N], int32_t index) {
  return (index >= 0 && size_t(index) < N) ? table[index] : table[0];
}

constexpr DWORD kComparison[] = {D3DCMP_NEVER,   D3DCMP_LESS,         D3DCMP_LESSEQUAL, D3DCMP_GREATER,
                                 D3DCMP_GREATEREQUAL, D3DCMP_EQUAL, D3DCMP_NOTEQUAL,  D3DCMP_ALWAYS};
constexpr DWORD kStencilOp[] = {D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE,
                                D3DSTENCILOP_INCR, D3DSTENCILOP_DECR, D3DSTENCILOP_INVERT};
constexpr DWORD kBlendOp[] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN,
                              D3DBLENDOP_MAX};
constexpr DWORD kCull[] = {D3DCULL_NONE, D3DCULL_CCW, D3DCULL_CW};
constexpr DWORD kFill[] = {D3DFILL_POINT, D3DFILL_WIREFRAME, D3DFILL_SOLID};
constexpr DWORD kShade[] = {D3DSHADE_FLAT, D3DSHADE_GOURAUD, 3 /* D3DSHADE_PHONG */};
constexpr DWORD kFogMode[] = {D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_LINEAR};
constexpr DWORD kBlendFactor[] = {D3DBLEND_ZERO,         D3DBLEND_ONE,         D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR,
                                  D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLEND_DESTALPHA, D3DBLEND_SRCALPHA,
                                  D3DBLEND_INVDESTALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHASAT};

DWORD FloatBits(float value) { return std::bit_cast<DWORD>(value); }

// Truncates toward zero into 0..max; anything else (negative, too large, not
// a number) gives the fallback.
DWORD TruncateInRange(double value, double max, DWORD fallback) {
  if (!(value > -1.0 && value < max + 1.0)) return fallback;
  double t = std::trunc(value);
  if (t < 0.0) t = 0.0;  // -0.x truncates to 0
  return DWORD(t);
}

D3DCOLORVALUE ColorValue(const CColor& c) { return D3DCOLORVALUE{c.red, c.green, c.blue, c.alpha}; }

D3DMATRIX StateMatrixToD3D(const CMatrix& m) {
  D3DMATRIX out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

bool ValidLight(int32_t light) { return light >= 0 && light < kLightCount; }

void ApplyRaster(IDirect3DDevice9* d, CRenderStateStacks& s) {
  if (!s.raster.TakeChange()) return;
  const CRasterState& v = s.raster.Get();
  d->SetRenderState(D3DRS_CULLMODE, Lookup(kCull, v.cullMode));
  d->SetRenderState(D3DRS_FILLMODE, Lookup(kFill, v.fillMode));
  d->SetRenderState(D3DRS_SHADEMODE, Lookup(kShade, v.shadeMode));
}

void ApplyDepth(IDirect3DDevice9* d, CRenderStateStacks& s) {
  if (!s.depth.TakeChange()) return;
  const CDepthState& v = s.depth.Get();
  d->SetRenderState(D3DRS_ZFUNC, Lookup(kComparison, v.func));
  DWORD enable = D3DZB_TRUE;
  if (v.testMode == 0) enable = D3DZB_FALSE;
  else if (v.testMode & 2) enable = D3DZB_USEW;
  d->SetRenderState(D3DRS_ZENABLE, enable);
  d->SetRenderState(D3DRS_ZWRITEENABLE, v.write ? TRUE : FALSE);
  // The integer part of bias x 16, as a raw 32-bit word; out-of-range
  // values are held to the 32-bit range instead of converting undefinedly.
  const double scaled = double(v.bias) * 16.0;
  int32_t bias = 0;
  if (scaled >= 2147483647.0) bias = INT32_MAX;
  else if (scaled <= -2147483648.0) bias = INT32_MIN;
  else if (!std::isnan(scaled)) bias = int32_t(scaled);
  d->SetRenderState(D3DRS_DEPTHBIAS, DWORD(uint32_t(bias)));
}

void ApplyStencil(IDirect3DDevice9* d, CRenderStateStacks& s) {
  if (!s.stencil.TakeChange()) return;
  const CStencilState& v = s.stencil.Get();
  if (v.mode == 0) {
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    return;
  }
  d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  d->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, v.mode == 2 ? TRUE : FALSE);
  d->SetRenderState(D3DRS_STENCILREF, v.reference);
  d->SetRenderState(D3DRS_STENCILMASK, v.readMask);
  d->SetRenderState(D3DRS_STENCILWRITEMASK, v.writeMask);
  d->SetRenderState(D3DRS_STENCILFUNC, Lookup(kComparison, v.func));
  d->SetRenderState(D3DRS_STENCILFAIL, Lookup(kStencilOp, v.fail));
  d->SetRenderState(D3DRS_STENCILZFAIL, Lookup(kStencilOp, v.depthFail));
  d->SetRenderState(D3DRS_STENCILPASS, Lookup(kStencilOp, v.pass));
  d->SetRenderState(D3DRS_CCW_STENCILFUNC, Lookup(kComparison, v.backFunc));
  d->SetRenderState(D3DRS_CCW_STENCILFAIL, Lookup(kStencilOp, v.backFail));
  d->SetRenderState(D3DRS_CCW_STENCILZFAIL, Lookup(kStencilOp, v.backDepthFail));
  d->SetRenderState(D3DRS_CCW_STENCILPASS, Lookup(kStencilOp, v.backPass));
}

void ApplyAlphaTest(IDirect3DDevice9* d, CRenderStateStacks& s) {
  if (!s.alphaTest.TakeChange()) return;
  const CAlphaTestState& v = s.alphaTest.Get();
  if (!v.enabled) {
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    return;
  }
  d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  d->SetRenderState(D3DRS_ALPHAREF, TruncateInRange(double(v.reference) * 255.0, 4294967295.0, 0));
  d->SetRenderState(D3DRS_ALPHAFUNC, Lookup(kComparison, v.func));
}

void ApplyFog(IDirect3DDevice9* d, CRenderStateStacks& s) {
  if (!s.fog.TakeChange()) return;
  const CFogState& v = s.fog.Get();
  if (!v.enabled) {
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    return;
  }
  d->SetRenderState(D3DRS_FOGENABLE, TRUE);
  d->SetRenderState(D3DRS_FOGTABLEMODE, Lookup(kFogMode, v.mode));
  d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
  d->SetRenderState(D3DRS_FOGSTART, FloatBits(v.start));
  d->SetRenderState(D3DRS_FOGEND, FloatBits(v.end));
  d->SetRenderState(D3DRS_FOGDENSITY, FloatBits(v.density));
  d->SetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
  d->SetRenderState(D3DRS_FOGCOLOR, PackColor(v.color));
}

void ApplyBlend(IDirect3DDevice9* d, CRenderStateStacks& s) {
  if (!s.blend.TakeChange()) return;
  const CBlendState& v = s.blend.Get();
  if (!v.enabled) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    return;
  }
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_BLENDOP, Lookup(kBlendOp, v.operation));
  d->SetRenderState(D3DRS_SRCBLEND, Lookup(kBlendFactor, v.source));
  d->SetRenderState(D3DRS_DESTBLEND, Lookup(kBlendFactor, v.destination));
}

void ApplyLighting(IDirect3DDevice9* d, CRenderStateStacks& s) {
  // Sent at every draw, applied or not.
  s.lighting.TakeChange();
  if (s.lighting.Get().enabled) {
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  } else {
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
  }
  for (int i = 0; i < kLightCount; ++i) {
    if (!s.lights[i].TakeChange()) continue;
    const CLightState& v = s.lights[i].Get();
    d->LightEnable(DWORD(i), v.enabled ? TRUE : FALSE);
    if (!v.enabled) continue;
    D3DLIGHT9 light{};
    const int32_t type = v.flags & CLightState::kTypeMask;
    light.Type = type == CLightState::kPoint ? D3DLIGHT_POINT
                 : type == CLightState::kSpot ? D3DLIGHT_SPOT
                                                : D3DLIGHT_DIRECTIONAL;
    light.Diffuse = ColorValue(v.diffuse);
    light.Specular = ColorValue(v.specular);
    light.Ambient = ColorValue(v.ambient);
    light.Position = D3DVECTOR{v.position[0], v.position[1], v.position[2]};
    light.Direction = D3DVECTOR{v.direction[0], v.direction[1], v.direction[2]};
    light.Range = v.range;
    light.Falloff = v.falloff;
    if (v.flags & CLightState::kUseAttenuation) {
      light.Attenuation0 = v.attenuation0;
      light.Attenuation1 = v.attenuation1;
      light.Attenuation2 = v.attenuation2;
    } else {
      light.Attenuation0 = 1.0f;
      light.Attenuation1 = 0.0f;
      light.Attenuation2 = 0.0f;
    }
    light.Theta = v.theta;
    light.Phi = v.phi;
    d->SetLight(DWORD(i), &light);
  }
}

void ApplyMaterial(IDirect3DDevice9* d, CRenderStateStacks& s) {
  if (!s.material.TakeChange()) return;
  const CMaterialState& v = s.material.Get();
  D3DMATERIAL9 material{};
  material.Diffuse = ColorValue(v.diffuse);
  material.Ambient = ColorValue(v.ambient);
  material.Specular = ColorValue(v.specular);
  material.Emissive = ColorValue(v.emissive);
  // The fixed-function path always uses this power; the shininess is for
  // effects.
  material.Power = 8.0f;
  d->SetMaterial(&material);
}

void ApplyMatrices(IDirect3DDevice9* d, const CDirect3DDevice& owner, CRenderStateStacks& s) {
  if (s.geometry.Get().vertexShaderMode != 0) return;
  if (s.matrices[kMatrixProjection].TakeChange()) {
    D3DMATRIX m = StateMatrixToD3D(s.matrices[kMatrixProjection].Get());
    d->SetTransform(D3DTS_PROJECTION, &m);
  }
  if (s.matrices[kMatrixView].TakeChange()) {
    D3DMATRIX m = StateMatrixToD3D(s.matrices[kMatrixView].Get());
    d->SetTransform(D3DTS_VIEW, &m);
  }
  if (s.matrices[kMatrixWorld].TakeChange()) {
    D3DMATRIX m = StateMatrixToD3D(s.matrices[kMatrixWorld].Get());
    d->SetTransform(D3DTS_WORLD, &m);
  }
  const int stages = owner.m_textureStageCount < kTextureStageCount ? owner.m_textureStageCount : kTextureStageCount;
  for (int stage = 0; stage < stages; ++stage) {
    if (s.stages[stage].Get().transformFlags == 0) continue;
    auto& matrix = s.matrices[kMatrixTexture0 + stage];
    if (!matrix.TakeChange()) continue;
    D3DMATRIX m = StateMatrixToD3D(matrix.Get());
    d->SetTransform(D3DTS_TEXTURE0 + DWORD(stage), &m);
  }
}

void ApplyColor(IDirect3DDevice9* d, CRenderStateStacks& s) {
  const CColorState& v = s.color.Get();
  if (s.color.TakeChange()) {
    DWORD mask = 0;
    if (v.writeRed) mask |= D3DCOLORWRITEENABLE_RED;
    if (v.writeGreen) mask |= D3DCOLORWRITEENABLE_GREEN;
    if (v.writeBlue) mask |= D3DCOLORWRITEENABLE_BLUE;
    if (v.writeAlpha) mask |= D3DCOLORWRITEENABLE_ALPHA;
    d->SetRenderState(D3DRS_COLORWRITEENABLE, mask);
  }
  if (!v.override) {
    if (s.lighting.Get().enabled) return;
    const CVertexBuffer* stream0 = s.geometry.Get().streams[0];
    if (stream0 && (stream0->m_formatFlags & CVertexFormat::kDiffuse)) return;
  }
  d->SetRenderState(D3DRS_TEXTUREFACTOR, PackColor(v.constant));
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
}

// Every pushed stack, for the level operations.
template <class Action>
void ForEachPushedStack(CRenderStateStacks& s, Action&& action) {
  action(s.raster, kRasterDefaults, true);
  action(s.depth, kDepthDefaults, true);
  action(s.stencil, kStencilDefaults, true);
  action(s.alphaTest, kAlphaTestDefaults, true);
  action(s.fog, kFogDefaults, true);
  action(s.blend, kBlendDefaults, true);
  action(s.color, kColorDefaults, true);
  action(s.lighting, kLightingDefaults, true);
  action(s.material, kMaterialDefaults, true);
  static const CRectangle kNoViewport{};
  action(s.viewport, kNoViewport, false);
  static const int32_t kNoBlendMatrices = 0;
  action(s.blendMatrixCount, kNoBlendMatrices, false);
  action(s.userConstants, kUserConstantDefaults, true);
  action(s.geometry, kGeometryDefaults, true);
  for (auto& stack : s.lights) action(stack, kLightDefaults, true);
  static const CMatrix kIdentity;
  for (auto& stack : s.matrices) action(stack, kIdentity, false);
  for (auto& stack : s.bindings) action(stack, kBindingDefaults, true);
  for (auto& stack : s.stages) action(stack, kStageDefaults, true);
}

}  // namespace

CRenderStateStacks& GetRenderStateStacks() { return Stacks(); }

void ResetRenderState() { InitializeStacks(Stacks()); }

namespace {
void InitializeStacks(CRenderStateStacks& s) {
  s.raster.Initialize(kRasterDefaults);
  s.depth.Initialize(kDepthDefaults);
  s.stencil.Initialize(kStencilDefaults);
  s.alphaTest.Initialize(kAlphaTestDefaults);
  s.fog.Initialize(kFogDefaults);
  s.blend.Initialize(kBlendDefaults);
  s.color.Initialize(kColorDefaults);
  s.lighting.Initialize(kLightingDefaults);
  s.material.Initialize(kMaterialDefaults);
  s.viewport.Initialize(CRectangle{});
  s.blendMatrixCount.Initialize(0);
  s.userConstants.Initialize(kUserConstantDefaults);
  s.geometry.Initialize(kGeometryDefaults);
  for (auto& stack : s.lights) stack.Initialize(kLightDefaults);
  for (auto& stack : s.matrices) stack.Initialize(CMatrix());
  for (auto& stack : s.bindings) stack.Initialize(kBindingDefaults);
  for (auto& stack : s.stages) stack.Initialize(kStageDefaults);
  s.palette.assign(kPaletteMatrixCount, CMatrix());
}

// The stacks hold their start-up state before the program's main code runs.
[[maybe_unused]] const bool s_stacksReady = (Stacks(), true);
}  // namespace

void ForgetAppliedRenderState() {
  CRenderStateStacks& s = Stacks();
  ForEachPushedStack(s, [](auto& stack, const auto&, bool) { stack.ForgetApplied(); });
}

void SetRenderStateDevice(CDirect3DDevice* device) { g_device = device; }
CDirect3DDevice* GetRenderStateDevice() { return g_device; }

D3DCOLOR PackColor(const CColor& c) {
  auto byte = [](float component) -> DWORD { return TruncateInRange(double(component) * 255.0, 255.0, 255); };
  return byte(c.alpha) << 24 | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

// ---- Setters ----------------------------------------------------------------------
void SetCullMode(int32_t mode) { Stacks().raster.Write().cullMode = mode; }
void SetFillMode(int32_t mode) { Stacks().raster.Write().fillMode = mode; }
void SetShadeMode(int32_t mode) { Stacks().raster.Write().shadeMode = mode; }
void SetDepthTest(int32_t mode) { Stacks().depth.Write().testMode = mode; }
void SetDepthWrite(bool write) { Stacks().depth.Write().write = write ? 1 : 0; }
void SetDepthFunc(int32_t func) { Stacks().depth.Write().func = func; }
void SetDepthBias(float bias) { Stacks().depth.Write().bias = bias; }
void SetStencilMode(int32_t mode) { Stacks().stencil.Write().mode = mode; }
void SetStencilRef(uint32_t reference, uint32_t readMask, uint32_t writeMask) {
  CStencilState& v = Stacks().stencil.Write();
  v.reference = reference;
  v.readMask = readMask;
  v.writeMask = writeMask;
}
void SetStencilFunc(int32_t func) { Stacks().stencil.Write().func = func; }
void SetStencilBackFunc(int32_t func) { Stacks().stencil.Write().backFunc = func; }
void SetStencilOps(int32_t fail, int32_t depthFail, int32_t pass) {
  CStencilState& v = Stacks().stencil.Write();
  v.fail = fail;
  v.depthFail = depthFail;
  v.pass = pass;
}
void SetStencilBackOps(int32_t fail, int32_t depthFail, int32_t pass) {
  CStencilState& v = Stacks().stencil.Write();
  v.backFail = fail;
  v.backDepthFail = depthFail;
  v.backPass = pass;
}
void SetAlphaTest(bool enabled) { Stacks().alphaTest.Write().enabled = enabled ? 1 : 0; }
void SetAlphaFunc(int32_t func, float reference) {
  CAlphaTestState& v = Stacks().alphaTest.Write();
  v.func = func;
  v.reference = reference;
}
void SetFog(bool enabled) { Stacks().fog.Write().enabled = enabled ? 1 : 0; }
void SetFogParams(int32_t mode, float start, float end, float density) {
  CFogState& v = Stacks().fog.Write();
  v.mode = mode;
  v.start = start;
  v.end = end;
  v.density = density;
}
void SetFogColor(const CColor& color) { Stacks().fog.Write().color = color; }
void SetBlend(bool enabled) { Stacks().blend.Write().enabled = enabled ? 1 : 0; }
void SetBlendFunc(int32_t source, int32_t operation, int32_t destination) {
  CBlendState& v = Stacks().blend.Write();
  v.source = source;
  v.operation = operation;
  v.destination = destination;
  v.preset = 0;
}
void SetBlendFuncSeparate(int32_t source, int32_t destination, int32_t extra0, int32_t extra1) {
  CBlendState& v = Stacks().blend.Write();
  v.source = source;
  v.destination = destination;
  v.extra0 = extra0;
  v.extra1 = extra1;
  v.preset = 0;
}
void SetBlendPreset(int32_t preset) { Stacks().blend.Write().preset = preset; }
void SetColorOverride(bool enabled) { Stacks().color.Write().override = enabled ? 1 : 0; }
void SetConstantColor(const CColor& color) { Stacks().color.Write().constant = color; }
void SetColorWriteMask(bool red, bool green, bool blue, bool alpha) {
  CColorState& v = Stacks().color.Write();
  v.writeRed = red;
  v.writeGreen = green;
  v.writeBlue = blue;
  v.writeAlpha = alpha;
}
void SetLighting(bool enabled) { Stacks().lighting.Write().enabled = enabled ? 1 : 0; }
void SetLightingValue(int32_t value) { Stacks().lighting.Write().value = value; }
void SetAmbientColor(const CColor& color) { Stacks().lighting.Write().ambient = color; }
void EnableLight(int32_t light, bool enabled) {
  if (ValidLight(light)) Stacks().lights[light].Write().enabled = enabled ? 1 : 0;
}
void SetLight(int32_t light, int32_t flags, const CColor& ambient, const CColor& diffuse, const CColor& specular,
              float attenuation0, float attenuation1, float attenuation2, float range, float falloff, float theta,
              float phi) {
  if (!ValidLight(light)) return;
  CLightState& v = Stacks().lights[light].Write();
  v.flags = flags;
  v.ambient = ambient;
  v.diffuse = diffuse;
  v.specular = specular;
  v.attenuation0 = attenuation0;
  v.attenuation1 = attenuation1;
  v.attenuation2 = attenuation2;
  v.range = range;
  v.falloff = falloff;
  v.theta = theta;
  v.phi = phi;
}
void SetLightPosition(int32_t light, float x, float y, float z) {
  if (!ValidLight(light)) return;
  CLightState& v = Stacks().lights[light].Write();
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
}
void SetLightDirection(int32_t light, float x, float y, float z) {
  if (!ValidLight(light)) return;
  CLightState& v = Stacks().lights[light].Write();
  v.direction[0] = x;
  v.direction[1] = y;
  v.direction[2] = z;
}
void SetMaterial(const CColor& ambient, const CColor& diffuse, const CColor& specular, const CColor& emissive,
                 float shininess) {
  CMaterialState& v = Stacks().material.Write();
  v.ambient = ambient;
  v.diffuse = diffuse;
  v.specular = specular;
  v.emissive = emissive;
  v.shininess = shininess;
}
void SetMaterialConstant(int32_t index, float x, float y, float z, float w) {
  if (index < 0 || index >= 4) return;
  float* c = Stacks().material.Write().constants[index];
  c[0] = x;
  c[1] = y;
  c[2] = z;
  c[3] = w;
}
void SetMaterialFlag(bool flag) { Stacks().material.Write().flag = flag ? 1 : 0; }
void SetMaterialValue0(int32_t value) { Stacks().material.Write().values[0] = value; }
void SetMaterialValue1(int32_t value) { Stacks().material.Write().values[1] = value; }
void SetMaterialValue2(int32_t value) { Stacks().material.Write().values[2] = value; }
void SetMaterialValue3(int32_t value) { Stacks().material.Write().values[3] = value; }
void SetViewport(const CRectangle& viewport) { Stacks().viewport.Write() = viewport; }
const CRectangle& GetViewport() { return Stacks().viewport.Get(); }

void SetMatrix(int32_t kind, const CMatrix& matrix) {
  CRenderStateStacks& s = Stacks();
  if (kind >= 0 && kind < kPushedMatrixCount) s.matrices[kind].Write() = matrix;
  else if (kind >= kMatrixPalette0 && kind < kMatrixKindCount) s.palette[size_t(kind - kMatrixPalette0)] = matrix;
}

const CMatrix& GetMatrix(int32_t kind) {
  CRenderStateStacks& s = Stacks();
  if (kind >= kMatrixPalette0 && kind < kMatrixKindCount) return s.palette[size_t(kind - kMatrixPalette0)];
  if (kind < 0 || kind >= kPushedMatrixCount) kind = kMatrixWorld;
  return s.matrices[kind].Get();
}

void SetBlendMatrixCount(int32_t count) { Stacks().blendMatrixCount.Write() = count; }
void SetEffectTime(float time) { Stacks().userConstants.Write().time = time; }
void SetUserConstant(int32_t index, float x, float y, float z, float w) {
  if (index < 0 || index >= 16) return;
  float* c = Stacks().userConstants.Write().constants[index];
  c[0] = x;
  c[1] = y;
  c[2] = z;
  c[3] = w;
}

// ---- Levels -----------------------------------------------------------------------
void PushRenderState(bool reset) {
  ForEachPushedStack(Stacks(), [reset](auto& stack, const auto& defaults, bool resettable) {
    stack.Push(reset && resettable, defaults);
  });
}

void PopRenderState() {
  CRenderStateStacks& s = Stacks();
  int32_t levels = s.geometry.Get().passLevels;
  if (levels < 1) levels = 1;
  for (int32_t i = 0; i < levels; ++i)
    ForEachPushedStack(s, [](auto& stack, const auto&, bool) { stack.Pop(); });
}

void PushRenderPass(bool reset) {
  CRenderStateStacks& s = Stacks();
  const int32_t previous = s.geometry.Get().passLevels;
  PushRenderState(reset);
  s.geometry.Write().passLevels = previous + 1;
}

void ApplyViewport() {
  CRenderStateStacks& s = Stacks();
  if (!g_device || !g_device->GetD3DDevice() || !s.viewport.TakeChange()) return;
  const CRectangle& r = s.viewport.Get();
  auto clampDword = [](int64_t v) { return DWORD(v < 0 ? 0 : v > int64_t(UINT32_MAX) ? UINT32_MAX : v); };
  D3DVIEWPORT9 viewport{clampDword(r.left), clampDword(r.top), clampDword(r.Width()), clampDword(r.Height()), 0.0f,
                        1.0f};
  g_device->GetD3DDevice()->SetViewport(&viewport);
}

void ApplyRenderState() {
  if (!g_device) return;
  IDirect3DDevice9* d = g_device->GetD3DDevice();
  if (!d) return;
  CRenderStateStacks& s = Stacks();
  ApplyRaster(d, s);
  ApplyDepth(d, s);
  ApplyStencil(d, s);
  ApplyAlphaTest(d, s);
  ApplyFog(d, s);
  ApplyBlend(d, s);
  ApplyViewport();
  ApplyLighting(d, s);
  ApplyMaterial(d, s);
  ApplyMatrices(d, *g_device, s);
  ApplyTextureState(d, *g_device);
  ApplyGeometryState(d);
  ApplyColor(d, s);
}
