// The render-state stacks. Every kind of device state (culling, depth,
// stencil, fog, blending, lights, matrices, texture bindings and stages, the
// geometry to draw) lives on a small stack of its own. Callers bracket their
// drawing with PushRenderState and PopRenderState and set what they need in
// between; a push copies nothing, the first write after it copies one entry,
// and a pop returns to the untouched entry below. Nothing reaches the device
// when a value is set: ApplyRenderState, run by the draw operations, sends
// only the kinds whose current entry is not the one the device already holds.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math3d/matrix.h"
#include "engine/render/color.h"
#include "platform/d3d9/d3d9.h"

class CDirect3DDevice;
class CTexture;
class CVertexBuffer;
class CIndexBuffer;
class CEffect;

// One stack of one kind: sixteen entries, each a share count and the kind's
// values. The current entry's share count is the number of push levels that
// use it; entry 0 stays below the start-up entry as a floor (share count 0)
// for the pass-level replay of DrawPrimitives.
template <class Value>
class CRenderStateStack {
 public:
  static constexpr int kEntries = 16;
  static constexpr int kStartEntry = 1;

  // The start-up state: the defaults in entry 1 with share count 1, the same
  // values in the floor, nothing applied.
  void Initialize(const Value& defaults) {
    for (Entry& entry : m_entries) entry = Entry{0, defaults};
    m_entries[kStartEntry].share = 1;
    m_current = kStartEntry;
    m_applied = -1;
    m_replay = 0;
  }

  // Without reset the current entry is shared by one more level; with reset
  // the next entry takes the defaults. A full stack shares instead of
  // overrunning its entries.
  void Push(bool reset, const Value& defaults) {
    if (!reset || m_current + 1 >= kEntries) {
      ++m_entries[m_current].share;
      return;
    }
    ++m_current;
    m_entries[m_current] = Entry{1, defaults};
    if (m_applied == m_current) m_applied = -1;
  }

  void Pop() {
    Entry& entry = m_entries[m_current];
    if (entry.share <= 0) return;  // already at the floor
    if (--entry.share == 0 && m_current > 0) --m_current;
  }

  // The current values for writing: a shared entry is copied into the next
  // one first, so the levels below keep theirs.
  Value& Write() {
    Entry& entry = m_entries[m_current];
    if (entry.share > 1 && m_current + 1 < kEntries) {
      m_entries[m_current + 1].value = entry.value;
      --entry.share;
      ++m_current;
      m_entries[m_current].share = 1;
    }
    if (m_applied == m_current) m_applied = -1;
    return m_entries[m_current].value;
  }

  const Value& Get() const { return m_entries[m_current].value; }

  // True, and the current entry marked applied, when the device does not
  // hold the current entry yet.
  bool TakeChange() {
    if (m_applied == m_current) return false;
    m_applied = m_current;
    return true;
  }
  bool IsApplied() const { return m_applied == m_current; }
  void ForgetApplied() { m_applied = -1; }

  int GetCurrentEntry() const { return m_current; }
  int32_t GetShareCount() const { return m_entries[m_current].share; }
  int GetAppliedEntry() const { return m_applied; }

  // The entry that holds the push level `levels` below the top one; the
  // floor when there are not that many levels.
  int EntryBelow(int levels) const {
    int entry = m_current;
    while (entry > 0 && levels >= m_entries[entry].share) {
      levels -= m_entries[entry].share;
      --entry;
    }
    return entry;
  }
  // The pass-level replay moves the current entry without writing.
  void MoveForReplay(int entry) {
    if (entry >= 0 && entry < kEntries) m_current = entry;
  }
  int32_t& ReplayCounter() { return m_replay; }
  // Every entry's values, the ones above the current entry included (to
  // forget an object that is going away).
  template <class Action>
  void ForEachEntry(Action&& action) {
    for (Entry& entry : m_entries) action(entry.value);
  }

 private:
  struct Entry {
    int32_t share = 0;
    Value value{};
  };
  Entry m_entries[kEntries];
  int m_current = kStartEntry;
  int m_applied = -1;
  int32_t m_replay = 0;
};

// ---- The values of each kind -----------------------------------------------------

struct CRasterState {
  int32_t cullMode = 2;  // clockwise
  int32_t fillMode = 2;  // solid
  int32_t shadeMode = 1;  // Gouraud
};

struct CDepthState {
  int32_t testMode = 1;  // 0 off, bit 1 set: w-buffer, else on
  uint8_t write = 1;
  int32_t func = 2;  // less or equal
  float bias = 0.0f;
};

struct CStencilState {
  int32_t mode = 0;  // 0 off, 1 one-sided, 2 two-sided
  int32_t func = 7, fail = 0, depthFail = 0, pass = 0;
  int32_t backFunc = 7, backFail = 0, backDepthFail = 0, backPass = 0;
  uint32_t reference = 0, readMask = 0xFFFFFFFFu, writeMask = 0xFFFFFFFFu;
};

struct CAlphaTestState {
  uint8_t enabled = 0;
  int32_t func = 2;
  float reference = 0.0f;  // 0..1
};

struct CFogState {
  uint8_t enabled = 0;
  int32_t mode = 0;  // 0 exponential, 1 squared exponential, 2 linear
  float start = 0.0f, end = 1.0f, density = 1.0f;
  CColor color{0, 0, 0, 1};
};

struct CBlendState {
  uint8_t enabled = 0;
  int32_t preset = 0;
  int32_t source = 0;       // zero
  int32_t operation = 0;    // add
  int32_t destination = 1;  // one
  int32_t extra0 = 0, extra1 = 0;
};

struct CColorState {
  uint8_t override = 0;
  CColor constant{1, 1, 1, 1};
  uint8_t writeRed = 1, writeGreen = 1, writeBlue = 1, writeAlpha = 1;
};

struct CLightingState {
  uint8_t enabled = 0;
  int32_t value = 0;
  CColor ambient{0.2f, 0.2f, 0.2f, 1};
};

struct CMaterialState {
  CColor ambient{0.2f, 0.2f, 0.2f, 1};
  CColor diffuse{0.8f, 0.8f, 0.8f, 1};
  CColor specular{0, 0, 0, 1};
  CColor emissive{0, 0, 0, 1};
  float shininess = 0.0f;
  uint8_t flag = 0;
  int32_t values[4] = {0, 0, 0, 0};
  float constants[4][4] = {};
};

struct CUserConstantState {
  float time = 0.0f;
  float constants[16][4] = {};
};

struct CLightState {
  enum : int32_t { kPoint = 1, kSpot = 4, kTypeMask = 7, kUseAttenuation = 0x10 };
  uint8_t enabled = 0;
  int32_t flags = 2;  // directional
  CColor ambient{0, 0, 0, 1};
  CColor diffuse{1, 1, 1, 1};
  CColor specular{1, 1, 1, 1};
  float attenuation0 = 1.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
  float range = 0.0f, falloff = 0.0f, theta = 0.0f, phi = 0.0f;
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 1};
};

// Which texture a sampler reads and how (engine indices).
struct CTextureBindingState {
  CTexture* texture = nullptr;
  int32_t addressU = 0, addressV = 0, addressW = 0;  // wrap
  int32_t minFilter = 2, magFilter = 2;              // linear
  int32_t mipFilter = 0;                             // none
  uint32_t extra[3] = {0, 0, 0};
};

// How a fixed-function stage combines its texture (engine indices).
struct CTextureStageState {
  int32_t preset = 1;
  int32_t colorArg1 = 3, colorOp = 0, colorArg2 = 0;
  int32_t alphaArg1 = 3, alphaOp = 0, alphaArg2 = 0;
  int32_t texCoordIndex = 0;
  int32_t transformFlags = 0;  // bits 0..3 coordinate count, bit 4 projected
  int32_t texCoordGen = 0;     // 0..6
};

// What DrawPrimitives draws.
struct CGeometryState {
  CVertexBuffer* streams[8] = {};
  CIndexBuffer* indices = nullptr;
  uint32_t startIndex = 0;
  int32_t vertexShaderMode = 0;
  int32_t pixelShaderMode = 0;
  CEffect* effect = nullptr;
  int32_t primitive = 1;  // points
  uint32_t count = 0;
  int32_t passLevels = 1;
  float clipPlane[4] = {0, 0, 0, 0};
  uint8_t clipPlaneEnabled = 0;
};

// Matrix kinds: 0 world, 1 projection, 2 view, 3 + s the texture matrix of
// stage s (s < 16), 19 + i the palette matrix i (i < 16384).
enum : int32_t {
  kMatrixWorld = 0,
  kMatrixProjection = 1,
  kMatrixView = 2,
  kMatrixTexture0 = 3,
  kMatrixPalette0 = 19,
  kPushedMatrixCount = 19,
  kPaletteMatrixCount = 16384,
  kMatrixKindCount = kMatrixPalette0 + kPaletteMatrixCount,
};

inline constexpr int kLightCount = 8;
inline constexpr int kTextureBindingCount = 16;
inline constexpr int kTextureStageCount = 8;

// Every stack of the module.
struct CRenderStateStacks {
  CRenderStateStack<CRasterState> raster;
  CRenderStateStack<CDepthState> depth;
  CRenderStateStack<CStencilState> stencil;
  CRenderStateStack<CAlphaTestState> alphaTest;
  CRenderStateStack<CFogState> fog;
  CRenderStateStack<CBlendState> blend;
  CRenderStateStack<CColorState> color;
  CRenderStateStack<CLightingState> lighting;
  CRenderStateStack<CMaterialState> material;
  CRenderStateStack<CRectangle> viewport;
  CRenderStateStack<int32_t> blendMatrixCount;
  CRenderStateStack<CUserConstantState> userConstants;
  CRenderStateStack<CGeometryState> geometry;
  CRenderStateStack<CLightState> lights[kLightCount];
  CRenderStateStack<CMatrix> matrices[kPushedMatrixCount];
  CRenderStateStack<CTextureBindingState> bindings[kTextureBindingCount];
  CRenderStateStack<CTextureStageState> stages[kTextureStageCount];
  // The palette matrices are never pushed or popped, and vertex blending
  // sends them at every draw: one value each.
  std::vector<CMatrix> palette = std::vector<CMatrix>(kPaletteMatrixCount);
};

CRenderStateStacks& GetRenderStateStacks();

// Back to the start-up state: every stack on its start-up entry with the
// defaults, nothing applied, the palette matrices identity.
void ResetRenderState();
// Forgets what the device holds, so the next draw sends every kind again
// (a reset device has its own defaults again).
void ForgetAppliedRenderState();

// The device ApplyRenderState sends to; null sends nothing.
void SetRenderStateDevice(CDirect3DDevice* device);
CDirect3DDevice* GetRenderStateDevice();

// ---- Setters ----------------------------------------------------------------------
void SetCullMode(int32_t mode);
void SetFillMode(int32_t mode);
void SetShadeMode(int32_t mode);
void SetDepthTest(int32_t mode);
void SetDepthWrite(bool write);
void SetDepthFunc(int32_t func);
void SetDepthBias(float bias);
void SetStencilMode(int32_t mode);
void SetStencilRef(uint32_t reference, uint32_t readMask, uint32_t writeMask);
void SetStencilFunc(int32_t func);
void SetStencilBackFunc(int32_t func);
void SetStencilOps(int32_t fail, int32_t depthFail, int32_t pass);
void SetStencilBackOps(int32_t fail, int32_t depthFail, int32_t pass);
void SetAlphaTest(bool enabled);
void SetAlphaFunc(int32_t func, float reference);
void SetFog(bool enabled);
void SetFogParams(int32_t mode, float start, float end, float density);
void SetFogColor(const CColor& color);
void SetBlend(bool enabled);
void SetBlendFunc(int32_t source, int32_t operation, int32_t destination);
void SetBlendFuncSeparate(int32_t source, int32_t destination, int32_t extra0, int32_t extra1);
void SetBlendPreset(int32_t preset);
void SetColorOverride(bool enabled);
void SetConstantColor(const CColor& color);
void SetColorWriteMask(bool red, bool green, bool blue, bool alpha);
void SetLighting(bool enabled);
void SetLightingValue(int32_t value);
void SetAmbientColor(const CColor& color);
void EnableLight(int32_t light, bool enabled);
void SetLight(int32_t light, int32_t flags, const CColor& ambient, const CColor& diffuse, const CColor& specular,
              float attenuation0, float attenuation1, float attenuation2, float range, float falloff, float theta,
              float phi);
void SetLightPosition(int32_t light, float x, float y, float z);
void SetLightDirection(int32_t light, float x, float y, float z);
void SetMaterial(const CColor& ambient, const CColor& diffuse, const CColor& specular, const CColor& emissive,
                 float shininess);
void SetMaterialConstant(int32_t index, float x, float y, float z, float w);
// The material's flag byte and four 32-bit values: stored, never sent.
void SetMaterialFlag(bool flag);
void SetMaterialValue0(int32_t value);
void SetMaterialValue1(int32_t value);
void SetMaterialValue2(int32_t value);
void SetMaterialValue3(int32_t value);
void SetViewport(const CRectangle& viewport);
const CRectangle& GetViewport();
void SetMatrix(int32_t kind, const CMatrix& matrix);
const CMatrix& GetMatrix(int32_t kind);
void SetBlendMatrixCount(int32_t count);
void SetEffectTime(float time);
void SetUserConstant(int32_t index, float x, float y, float z, float w);

// ---- Levels -----------------------------------------------------------------------
void PushRenderState(bool reset);
void PopRenderState();
void PushRenderPass(bool reset = false);
void ApplyRenderState();

// ---- Parts of the apply, shared with the texture and draw modules -----------------
// A colour as the device's 32-bit word: alpha, red, green, blue bytes, each
// the component times 255 truncated; anything outside 0..255 becomes 255.
D3DCOLOR PackColor(const CColor& color);
// Sends the viewport kind when it changed.
void ApplyViewport();
// Step 11 of the apply (texture bindings, then stages).
void ApplyTextureState(IDirect3DDevice9* device, const CDirect3DDevice& owner);
// Step 12 of the apply (streams, indices, clip plane).
void ApplyGeometryState(IDirect3DDevice9* device);
// The pushed kinds the pass-level replay moves: every kind but geometry.
template <class Action>
void ForEachReplayedStack(CRenderStateStacks& s, Action&& action) {
  action(s.raster);
  action(s.depth);
  action(s.stencil);
  action(s.alphaTest);
  action(s.fog);
  action(s.blend);
  action(s.color);
  action(s.lighting);
  action(s.material);
  action(s.viewport);
  action(s.blendMatrixCount);
  action(s.userConstants);
  for (auto& stack : s.lights) action(stack);
  for (auto& stack : s.matrices) action(stack);
  for (auto& stack : s.bindings) action(stack);
  for (auto& stack : s.stages) action(stack);
}
