#include "engine/render/immediate.h"

#include <cstring>
#include <limits>
#include <vector>

#include "engine/render/d3d_buffers.h"
#include "engine/render/d3d_device.h"
#include "engine/render/d3d_shaders.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/texture_stage.h"

namespace {

CGeometryState& WriteGeometry() { return GetRenderStateStacks().geometry.Write(); }

// ---- Immediate-mode state ------------------------------------------------------------
struct ImmediateState {
  CVertexRecord vertex;
  CVertexBuffer* defaultBuffer = nullptr;
  CVertexBuffer* buffer = nullptr;  // null: the default one
  bool active = false;              // between a valid Begin and End
  CVertexBuffer* target = nullptr;  // the buffer locked by Begin, until End
  int32_t kind = 0;
  bool lineLoop = false;
  bool haveFirst = false;
  CVertexRecord first;  // the loop's or the fan's first vertex
  uint32_t written = 0;
  uint32_t capacity = 0;
  uint32_t carryIndex = 0;
  CVertexRecord carried[2];
  uint32_t carriedCount = 0;
};

ImmediateState& Immediate() {
  static ImmediateState* state = new ImmediateState;
  return *state;
}

CVertexBuffer* CurrentBuffer() {
  ImmediateState& im = Immediate();
  return im.buffer ? im.buffer : im.defaultBuffer;
}

// Per-kind tables, indexed by kind (a line loop is built as a line strip).
constexpr uint32_t kVerticesPerPrimitive[8] = {0, 1, 2, 2, 2, 3, 3, 1};
constexpr uint32_t kCarried[8] = {0, 0, 0, 1, 1, 0, 2, 1};

constexpr D3DPRIMITIVETYPE kPrimitiveType[8] = {0,
                                                 D3DPT_POINTLIST,
                                                 D3DPT_LINELIST,
                                                 D3DPT_LINESTRIP,
                                                 D3DPT_LINESTRIP,
                                                 D3DPT_TRIANGLELIST,
                                                 D3DPT_TRIANGLESTRIP,
                                                 D3DPT_TRIANGLEFAN};

void Flush() {
  ImmediateState& im = Immediate();
  CVertexBuffer* buffer = im.target;
  if (!buffer) return;
  buffer->Unlock();
  SetStreamSource(0, buffer);
  SetIndices(nullptr, 0);
  SetPrimitive(im.kind, im.written);
  DrawPrimitives();
}

void WriteVertex(const CVertexRecord& record) {
  ImmediateState& im = Immediate();
  im.target->SetVertex(im.written, record);
  ++im.written;
}

void Emit() {
  ImmediateState& im = Immediate();
  if (!im.active || !im.target) return;
  if ((im.lineLoop || im.kind == kPrimitiveTriangleFan) && !im.haveFirst) {
    im.first = im.vertex;
    im.haveFirst = true;
  }
  const uint32_t index = im.written;
  WriteVertex(im.vertex);
  if (index >= im.carryIndex && im.carriedCount < 2) im.carried[im.carriedCount++] = im.vertex;
  if (im.written < im.capacity) return;

  Flush();
  im.target->Lock(0, 0, 0);
  im.written = 0;
  CVertexRecord carried[2];
  const uint32_t count = im.carriedCount;
  for (uint32_t i = 0; i < count; ++i) carried[i] = im.carried[i];
  im.carriedCount = 0;
  // A fan goes on around its own centre: the first vertex is written again
  // before the carried last one, so no triangle pivots on the wrong vertex.
  if (im.kind == kPrimitiveTriangleFan) WriteVertex(im.first);
  for (uint32_t i = 0; i < count; ++i) WriteVertex(carried[i]);
}

// ---- Drawing --------------------------------------------------------------------------
D3DMATRIX ToD3D(const CMatrix& m) {
  D3DMATRIX out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

bool IsDirect3DVertexBuffer(const CVertexBuffer* buffer) {
  const CObjectType* type = buffer->GetType();
  return type == CDirect3DStaticVertexBuffer::s_type || type == CDirect3DDynamicVertexBuffer::s_type;
}

void DrawCall(IDirect3DDevice9* d, const CGeometryState& g) {
  const uint32_t primitives = PrimitiveCount(g.primitive, g.count);
  if (primitives == 0) return;
  const D3DPRIMITIVETYPE type = kPrimitiveType[g.primitive];
  if (g.indices) {
    const UINT vertices = g.streams[0] ? g.streams[0]->m_vertexCount : 0;
    d->DrawIndexedPrimitive(type, 0, 0, vertices, g.startIndex, primitives);
  } else {
    d->DrawPrimitive(type, 0, primitives);
  }
}

D3DXVECTOR4 Vector(float x, float y, float z, float w) { return D3DXVECTOR4{x, y, z, w}; }
D3DXVECTOR4 Vector(const CColor& c) { return D3DXVECTOR4{c.red, c.green, c.blue, c.alpha}; }
D3DXVECTOR4 Vector(const C4DVector& v) { return D3DXVECTOR4{v.x, v.y, v.z, v.w}; }
CColor Times(const CColor& a, const CColor& b) {
  return CColor(a.red * b.red, a.green * b.green, a.blue * b.blue, a.alpha * b.alpha);
}

void BindEffectParameters(ID3DXEffect* fx, const CDirect3DEffect& effect, CRenderStateStacks& s) {
  const CMatrix& world = s.matrices[kMatrixWorld].Get();
  const CMatrix& view = s.matrices[kMatrixView].Get();
  const CMatrix& projection = s.matrices[kMatrixProjection].Get();
  const CMaterialState& material = s.material.Get();
  const CUserConstantState& user = s.userConstants.Get();
  auto setMatrix = [fx](D3DXHANDLE handle, const CMatrix& m) {
    D3DXMATRIX out = ToD3D(m);
    fx->SetMatrix(handle, &out);
  };
  auto setVector = [fx](D3DXHANDLE handle, const D3DXVECTOR4& v) { fx->SetVector(handle, &v); };

  for (const auto& [handle, code] : effect.m_parameters) {
    if (code >= 19 && code <= 138) {
      // The per-light parameters, eight codes per kind.
      const int light = (code - 19) % 8;
      const CLightState& l = s.lights[light].Get();
      switch ((code - 19) / 8) {
        case 0:  // position, into the model's space
          setVector(handle, Vector(world.Invert().TransformVector4(
                                C4DVector(l.position[0], l.position[1], l.position[2], 1.0f))));
          break;
        case 1:  // direction, into the model's space
          setVector(handle, Vector(world.Invert().TransformVector4(
                                C4DVector(l.direction[0], l.direction[1], l.direction[2], 0.0f))));
          break;
        case 2:
          setVector(handle, Vector(l.ambient));
          break;
        case 3:
          setVector(handle, Vector(l.diffuse));
          break;
        case 4:
          setVector(handle, Vector(l.specular));
          break;
        case 9:
          // A range of 0 gives an infinite inverse, as a float division would.
          fx->SetFloat(handle, l.range != 0.0f ? 1.0f / l.range : std::numeric_limits<float>::infinity());
          break;
        case 13:
          setVector(handle, Vector(Times(material.diffuse, l.diffuse)));
          break;
        case 14:
          setVector(handle, Vector(Times(material.specular, l.specular)));
          break;
        default:  // attenuation, range, falloff, theta and phi receive nothing
          break;
      }
      continue;
    }
    switch (code) {
      case 0:
        setMatrix(handle, world);
        break;
      case 1:
        setMatrix(handle, projection);
        break;
      case 2:
        setMatrix(handle, view);
        break;
      case 6:
        setMatrix(handle, projection.Multiply(view.Multiply(world)));
        break;
      case 7:
        setMatrix(handle, projection.Multiply(view));
        break;
      case 8:
        setMatrix(handle, view.Multiply(world));
        break;
      case 9: {
        int32_t count = s.blendMatrixCount.Get();
        if (count < 0) count = 0;
        if (count > kPaletteMatrixCount) count = kPaletteMatrixCount;
        std::vector<D3DXMATRIX> matrices(static_cast<size_t>(count));
        std::vector<const D3DXMATRIX*> pointers(static_cast<size_t>(count));
        for (size_t i = 0; i < size_t(count); ++i) {
          matrices[i] = ToD3D(s.palette[i]);
          pointers[i] = &matrices[i];
        }
        fx->SetMatrixPointerArray(handle, pointers.data(), UINT(count));
        break;
      }
      case 18: {
        const CMatrix eye = view.Multiply(world).Invert();
        setVector(handle, Vector(eye.m[12], eye.m[13], eye.m[14], 1.0f));
        break;
      }
      case 139:
        setVector(handle, Vector(material.ambient));
        break;
      case 140:
        setVector(handle, Vector(material.diffuse));
        break;
      case 141:
        setVector(handle, Vector(material.specular));
        break;
      case 142:
        setVector(handle, Vector(material.emissive));
        break;
      case 143:
        fx->SetFloat(handle, material.shininess);
        break;
      case 164:
        fx->SetFloat(handle, user.time);
        break;
      default:
        if (code >= 144 && code <= 147) {
          const float* c = material.constants[code - 144];
          setVector(handle, Vector(c[0], c[1], c[2], c[3]));
        } else if (code >= 148 && code <= 163) {
          const float* c = user.constants[code - 148];
          setVector(handle, Vector(c[0], c[1], c[2], c[3]));
        }
        // The inverse and texture matrices receive nothing.
        break;
    }
  }

  // Parameter types of the effect framework.
  constexpr int32_t kTexture = 5, kTexture2D = 7, kTexture3D = 8, kTextureCube = 9;
  for (const auto& [handle, binding, type] : effect.m_textures) {
    if (binding < 0 || binding >= kTextureBindingCount) continue;
    CTexture* texture = s.bindings[binding].Get().texture;
    if (!texture) continue;
    const CObjectType* kind = texture->GetType();
    if (kind == CDirect3D2DTexture::s_type && (type == kTexture || type == kTexture2D)) {
      auto* t = static_cast<CDirect3D2DTexture*>(texture);
      if (t->GetPaletteSlot() != -1) {
        if (CDirect3DDevice* device = GetRenderStateDevice(); device && device->GetD3DDevice())
          device->GetD3DDevice()->SetCurrentTexturePalette(UINT(t->GetPaletteSlot()));
      }
      fx->SetTexture(handle, t->GetTexture());
    } else if (kind == CDirect3D3DTexture::s_type && (type == kTexture || type == kTexture3D)) {
      fx->SetTexture(handle, static_cast<CDirect3D3DTexture*>(texture)->GetTexture());
    } else if (kind == CDirect3DCubeTexture::s_type && (type == kTexture || type == kTextureCube)) {
      fx->SetTexture(handle, static_cast<CDirect3DCubeTexture*>(texture)->GetTexture());
    }
  }
}

void DrawOnce() {
  CRenderStateStacks& s = GetRenderStateStacks();
  const CGeometryState& g = s.geometry.Get();
  if (g.count == 0) return;
  CDirect3DDevice* owner = GetRenderStateDevice();
  IDirect3DDevice9* d = owner ? owner->GetD3DDevice() : nullptr;
  if (!d) return;

  if (g.effect && g.effect->GetType() == CDirect3DEffect::s_type) {
    auto* effect = static_cast<CDirect3DEffect*>(g.effect);
    ID3DXEffect* fx = effect->GetEffectObject();
    if (!fx) return;
    ApplyRenderState();
    UINT passes = 0;
    fx->Begin(&passes, 0);
    BindEffectParameters(fx, *effect, s);
    for (UINT pass = 0; pass < passes; ++pass) {
      fx->BeginPass(pass);
      fx->CommitChanges();
      DrawCall(d, s.geometry.Get());
      fx->EndPass();
    }
    fx->End();
    return;
  }

  const CVertexBuffer* stream0 = g.streams[0];
  const uint32_t weights = stream0 ? (stream0->m_formatFlags & CVertexFormat::kBlendMask) >> CVertexFormat::kBlendShift
                                   : 0;
  int32_t matrices = s.blendMatrixCount.Get();
  if (matrices > kPaletteMatrixCount) matrices = kPaletteMatrixCount;
  const bool blend = weights != 0 && matrices > 0;
  if (blend) {
    d->SetSoftwareVertexProcessing(TRUE);
    d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_VERTEXBLEND, weights - 1);
  }
  ApplyRenderState();
  if (blend) {
    for (int32_t i = 0; i < matrices; ++i) {
      D3DMATRIX m = ToD3D(s.palette[size_t(i)]);
      d->SetTransform(D3DTS_WORLDMATRIX(DWORD(i)), &m);
    }
  }
  DrawCall(d, s.geometry.Get());
  if (blend) {
    d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    d->SetSoftwareVertexProcessing(FALSE);
  }
}

}  // namespace

// ---- Geometry setters -------------------------------------------------------------------
void SetStreamSource(int32_t stream, CVertexBuffer* buffer) {
  if (stream >= 0 && stream < 8) WriteGeometry().streams[stream] = buffer;
}

void SetIndices(CIndexBuffer* buffer, uint32_t startIndex) {
  CGeometryState& g = WriteGeometry();
  g.indices = buffer;
  g.startIndex = startIndex;
}

void SetPrimitive(int32_t kind, uint32_t count) {
  CGeometryState& g = WriteGeometry();
  g.primitive = kind;
  g.count = count;
}

void SetClipPlane(bool enabled, float a, float b, float c, float d) {
  CGeometryState& g = WriteGeometry();
  g.clipPlaneEnabled = enabled ? 1 : 0;
  g.clipPlane[0] = a;
  g.clipPlane[1] = b;
  g.clipPlane[2] = c;
  g.clipPlane[3] = d;
}

void SetVertexShaderMode(int32_t mode) { WriteGeometry().vertexShaderMode = mode; }
void SetPixelShaderMode(int32_t mode) { WriteGeometry().pixelShaderMode = mode; }
void SetEffect(CEffect* effect) { WriteGeometry().effect = effect; }

void ApplyGeometryState(IDirect3DDevice9* d) {
  auto& stack = GetRenderStateStacks().geometry;
  if (!stack.TakeChange()) return;
  const CGeometryState& g = stack.Get();
  for (UINT i = 0; i < 8; ++i) {
    CVertexBuffer* buffer = g.streams[i];
    if (!buffer || !IsDirect3DVertexBuffer(buffer)) continue;
    auto* vb = static_cast<CDirect3DVertexBuffer*>(buffer);
    d->SetStreamSource(i, vb->GetBuffer(), 0, vb->m_stride);
    if (g.vertexShaderMode == 0) d->SetFVF(vb->GetFVF());
  }
  if (g.indices && g.indices->GetType() == CDirect3DIndexBuffer::s_type)
    d->SetIndices(static_cast<CDirect3DIndexBuffer*>(g.indices)->GetBuffer());
  if (g.clipPlaneEnabled) {
    d->SetClipPlane(0, g.clipPlane);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
  } else {
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  }
}

// ---- Immediate mode ------------------------------------------------------------------
void SetImmediateVertexBuffer(CVertexBuffer* buffer) { Immediate().buffer = buffer; }

void SetDefaultImmediateVertexBuffer(CVertexBuffer* buffer) {
  ImmediateState& im = Immediate();
  if (im.buffer == im.defaultBuffer) im.buffer = nullptr;
  im.defaultBuffer = buffer;
}

CVertexBuffer* GetImmediateVertexBuffer() { return CurrentBuffer(); }

void Begin(int32_t kind) {
  ImmediateState& im = Immediate();
  im.active = false;
  im.target = nullptr;
  im.lineLoop = kind == kPrimitiveLineLoop;
  if (im.lineLoop) kind = kPrimitiveLineStrip;
  im.written = 0;
  im.carriedCount = 0;
  im.haveFirst = false;
  CVertexBuffer* buffer = CurrentBuffer();
  // A kind outside the tables, or a buffer too small to make progress in,
  // draws nothing until End.
  if (kind < kPrimitivePoints || kind > kPrimitiveTriangleFan || !buffer) return;
  im.kind = kind;
  const uint32_t perPrimitive = kVerticesPerPrimitive[kind];
  const uint32_t carried = kCarried[kind] + (kind == kPrimitiveTriangleFan ? 1 : 0);
  im.capacity = perPrimitive * (buffer->m_vertexCount / perPrimitive);
  if (im.capacity <= carried) return;
  im.carryIndex = im.capacity - kCarried[kind];
  const CColorState& color = GetRenderStateStacks().color.Get();
  if (color.override) im.vertex.diffuse = PackColor(color.constant);
  // The batch stays in this buffer until End, whatever is selected meanwhile.
  im.target = buffer;
  buffer->Lock(0, 0, 0);
  im.active = true;
}

void Normal(float x, float y, float z) {
  CVertexRecord& v = Immediate().vertex;
  v.normal[0] = x;
  v.normal[1] = y;
  v.normal[2] = z;
}

void Color(const CColor32& color) {
  const CColorState& state = GetRenderStateStacks().color.Get();
  Immediate().vertex.diffuse = state.override ? PackColor(state.constant) : color.value;
}

void SetSpecularColor(const CColor32& color) { Immediate().vertex.specular = color.value; }

namespace {
void SetTexCoord(int32_t set, float u, float v, float w, float q) {
  if (set < 0 || set >= 8) return;
  float* t = Immediate().vertex.texture[set];
  t[0] = u;
  t[1] = v;
  t[2] = w;
  t[3] = q;
}
void SetPosition(float x, float y, float z, float w) {
  CVertexRecord& v = Immediate().vertex;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.w = w;
}
}  // namespace

void TexCoord1(int32_t set, float u) { SetTexCoord(set, u, 0, 0, 1); }
void TexCoord(int32_t set, float u, float v) { SetTexCoord(set, u, v, 0, 1); }
void TexCoord3(int32_t set, float u, float v, float w) { SetTexCoord(set, u, v, w, 1); }

void BlendWeight(int32_t slot, float weight, uint8_t matrixIndex) {
  if (slot < 0 || slot >= 4) return;
  CVertexRecord& v = Immediate().vertex;
  v.blendWeights[slot] = weight;
  v.blendIndices[slot] = matrixIndex;
}

void Vertex2(float x, float y) {
  SetPosition(x, y, 0, 1);
  Emit();
}
void Vertex(float x, float y, float z) {
  SetPosition(x, y, z, 1);
  Emit();
}
void Vertex4(float x, float y, float z, float w) {
  SetPosition(x, y, z, w);
  Emit();
}

void End() {
  ImmediateState& im = Immediate();
  if (!im.active) return;
  if (im.lineLoop && im.haveFirst) {
    im.vertex = im.first;
    Emit();
  }
  Flush();
  im.active = false;
  im.target = nullptr;
}

const CVertexRecord& GetCurrentVertex() { return Immediate().vertex; }

// ---- Drawing --------------------------------------------------------------------------
uint32_t PrimitiveCount(int32_t kind, uint32_t count) {
  switch (kind) {
    case kPrimitivePoints:
      return count;
    case kPrimitiveLines:
      return count / 2;
    case kPrimitiveLineStrip:
    case kPrimitiveLineLoop:
      return count > 0 ? count - 1 : 0;
    case kPrimitiveTriangles:
      return count / 3;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan:
      return count > 1 ? count - 2 : 0;
    default:
      return 0;
  }
}

void DrawPrimitives() {
  CRenderStateStacks& s = GetRenderStateStacks();
  const int32_t levels = s.geometry.Get().passLevels;
  if (levels < 2) {
    DrawOnce();
    return;
  }
  // Replay the pass levels: every kind but the geometry goes down to the
  // level below the first pass, then up one level per pass.
  ForEachReplayedStack(s, [](auto& stack) {
    stack.ReplayCounter() = stack.GetCurrentEntry();
    stack.ForgetApplied();
  });
  for (int32_t pass = 1; pass <= levels; ++pass) {
    ForEachReplayedStack(s, [levels, pass](auto& stack) {
      stack.MoveForReplay(stack.ReplayCounter());
      stack.MoveForReplay(stack.EntryBelow(levels - pass));
    });
    DrawOnce();
  }
  ForEachReplayedStack(s, [](auto& stack) { stack.MoveForReplay(stack.ReplayCounter()); });
}
