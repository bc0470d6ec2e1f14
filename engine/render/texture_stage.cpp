#include "engine/render/texture_stage.h"

#include <cstring>

#include "engine/render/d3d_device.h"
#include "engine/render/d3d_textures.h"

namespace {

bool ValidSampler(int32_t sampler) { return sampler >= 0 && sampler < kTextureBindingCount; }
bool ValidStage(int32_t stage) { return stage >= 0 && stage < kTextureStageCount; }

CTextureBindingState* WriteBinding(int32_t sampler) {
  return ValidSampler(sampler) ? &GetRenderStateStacks().bindings[sampler].Write() : nullptr;
}
CTextureStageState* WriteStage(int32_t stage) {
  return ValidStage(stage) ? &GetRenderStateStacks().stages[stage].Write() : nullptr;
}

D3DMATRIX MatrixToD3D(const CMatrix& m) {
  D3DMATRIX out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

// Binds the device texture of whichever Direct3D texture kind it is; the
// level count of the device texture (0 for a kind that binds nothing).
DWORD BindTexture(IDirect3DDevice9* d, DWORD sampler, CTexture* texture) {
  const CObjectType* type = texture->GetType();
  if (type == CDirect3D2DTexture::s_type) {
    auto* t = static_cast<CDirect3D2DTexture*>(texture);
    if (t->GetPaletteSlot() != -1) d->SetCurrentTexturePalette(UINT(t->GetPaletteSlot()));
    d->SetTexture(sampler, t->GetTexture());
    return t->GetTexture() ? t->GetTexture()->GetLevelCount() : 0;
  }
  if (type == CDirect3D3DTexture::s_type) {
    auto* t = static_cast<CDirect3D3DTexture*>(texture);
    d->SetTexture(sampler, t->GetTexture());
    return t->GetTexture() ? t->GetTexture()->GetLevelCount() : 0;
  }
  if (type == CDirect3DCubeTexture::s_type) {
    auto* t = static_cast<CDirect3DCubeTexture*>(texture);
    d->SetTexture(sampler, t->GetTexture());
    return t->GetTexture() ? t->GetTexture()->GetLevelCount() : 0;
  }
  return 0;
}

void ApplyBindings(IDirect3DDevice9* d, const CDirect3DDevice& owner, CRenderStateStacks& s) {
  int samplers = owner.m_simultaneousTextureCount;
  if (samplers > kTextureBindingCount) samplers = kTextureBindingCount;
  for (int i = 0; i < samplers; ++i) {
    if (!s.bindings[i].TakeChange()) continue;
    const CTextureBindingState& v = s.bindings[i].Get();
    if (!v.texture) {
      d->SetTexture(DWORD(i), nullptr);
      continue;
    }
    const DWORD levels = BindTexture(d, DWORD(i), v.texture);
    d->SetSamplerState(DWORD(i), D3DSAMP_MINFILTER, TextureFilterToD3D(v.minFilter));
    d->SetSamplerState(DWORD(i), D3DSAMP_MAGFILTER, TextureFilterToD3D(v.magFilter));
    d->SetSamplerState(DWORD(i), D3DSAMP_MIPFILTER, levels > 1 ? TextureFilterToD3D(v.mipFilter) : D3DTEXF_NONE);
    d->SetSamplerState(DWORD(i), D3DSAMP_ADDRESSU, TextureAddressToD3D(v.addressU));
    d->SetSamplerState(DWORD(i), D3DSAMP_ADDRESSV, TextureAddressToD3D(v.addressV));
  }
}

void GenerateCoordinates(IDirect3DDevice9* d, DWORD stage, int32_t mode, CRenderStateStacks& s) {
  const CMatrix& texture = s.matrices[kMatrixTexture0 + int(stage)].Get();
  auto transform = [&](const CMatrix& m) {
    D3DMATRIX out = MatrixToD3D(m);
    d->SetTransform(D3DTS_TEXTURE0 + stage, &out);
  };
  switch (mode) {
    case 1: {  // sphere map
      const CMatrix sphere(C4DVector(0.5f, 0, 0, 0), C4DVector(0, 0.5f, 0, 0), C4DVector(0, 0, 1, 0),
                           C4DVector(0.5f, 0.5f, 0, 1));
      transform(sphere);
      d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
      d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      break;
    }
    case 2:
      transform(texture);
      d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
      d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      break;
    case 3: {  // object-space projection: back from camera space to the object
      const CMatrix& world = s.matrices[kMatrixWorld].Get();
      const CMatrix& view = s.matrices[kMatrixView].Get();
      const CMatrix worldView = view.Multiply(world);
      transform(texture.Multiply(worldView.Invert()));
      d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
      d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      break;
    }
    case 4: {  // world-space projection
      const CMatrix& view = s.matrices[kMatrixView].Get();
      transform(texture.Multiply(view.Invert()));
      d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
      break;
    }
    case 5:
      d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
      break;
    case 6:  // reflection
      d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
      d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
      break;
    default:
      break;
  }
}

void Combine(IDirect3DDevice9* d, DWORD stage, const CTextureStageState& v) {
  auto set = [&](DWORD type, DWORD value) { d->SetTextureStageState(stage, type, value); };
  switch (v.preset) {
    case 0:
      set(D3DTSS_COLORARG1, TextureArgumentToD3D(v.colorArg1));
      set(D3DTSS_COLOROP, TextureOperationToD3D(v.colorOp));
      set(D3DTSS_COLORARG2, TextureArgumentToD3D(v.colorArg2));
      set(D3DTSS_ALPHAOP, TextureOperationToD3D(v.alphaOp));
      set(D3DTSS_ALPHAARG1, TextureArgumentToD3D(v.alphaArg1));
      set(D3DTSS_ALPHAARG2, TextureArgumentToD3D(v.alphaArg2));
      break;
    case 1:
      set(D3DTSS_COLOROP, D3DTOP_DISABLE);
      set(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      break;
    case 2:  // texture x current
      set(D3DTSS_COLOROP, D3DTOP_MODULATE);
      set(D3DTSS_COLORARG1, D3DTA_TEXTURE);
      set(D3DTSS_COLORARG2, D3DTA_CURRENT);
      set(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      set(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      set(D3DTSS_ALPHAARG2, D3DTA_CURRENT);
      break;
    case 3:  // the texture alone
      set(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      set(D3DTSS_COLORARG1, D3DTA_TEXTURE);
      set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      set(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      break;
    case 4:  // blend by the texture's alpha; alpha from the current stage
      set(D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
      set(D3DTSS_COLORARG1, D3DTA_TEXTURE);
      set(D3DTSS_COLORARG2, D3DTA_CURRENT);
      set(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      set(D3DTSS_ALPHAARG1, D3DTA_CURRENT);
      break;
    case 6:  // texture + current
      set(D3DTSS_COLOROP, D3DTOP_ADD);
      set(D3DTSS_COLORARG1, D3DTA_TEXTURE);
      set(D3DTSS_COLORARG2, D3DTA_CURRENT);
      set(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      break;
    case 9:
      set(D3DTSS_COLOROP, D3DTOP_SELECTARG2);
      set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
      break;
    default:  // 5, 7, 8 and anything else: the device keeps its values
      break;
  }
}

void ApplyStages(IDirect3DDevice9* d, const CDirect3DDevice& owner, CRenderStateStacks& s) {
  int stages = owner.m_textureStageCount;
  if (stages > kTextureStageCount) stages = kTextureStageCount;
  if (s.geometry.Get().pixelShaderMode != 0) {
    for (int i = 0; i < stages; ++i) d->SetTextureStageState(DWORD(i), D3DTSS_TEXCOORDINDEX, DWORD(i));
    return;
  }
  for (int i = 0; i < stages; ++i) {
    if (!s.stages[i].TakeChange()) continue;
    const CTextureStageState& v = s.stages[i].Get();
    const DWORD stage = DWORD(i);
    d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, DWORD(v.texCoordIndex));
    d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, TextureTransformFlagsToD3D(v.transformFlags));
    if (s.bindings[i].Get().texture) {
      GenerateCoordinates(d, stage, v.texCoordGen, s);
      Combine(d, stage, v);
    } else if (i == 0) {
      // An untextured draw still combines as asked (the diffuse or constant
      // colour alone): left alone, the stage would keep the operation of an
      // earlier textured draw.
      Combine(d, stage, v);
    } else {
      d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
      d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
  }
}

}  // namespace

DWORD TextureAddressToD3D(int32_t index) {
  constexpr DWORD kTable[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER,
                              D3DTADDRESS_MIRRORONCE};
  return index >= 0 && index < 5 ? kTable[index] : D3DTADDRESS_WRAP;
}

DWORD TextureFilterToD3D(int32_t index) {
  constexpr DWORD kTable[] = {D3DTEXF_NONE,        D3DTEXF_POINT,         D3DTEXF_LINEAR,
                              D3DTEXF_ANISOTROPIC, D3DTEXF_PYRAMIDALQUAD, D3DTEXF_GAUSSIANQUAD};
  return index >= 0 && index < 6 ? kTable[index] : D3DTEXF_NONE;
}

DWORD TextureArgumentToD3D(int32_t index) {
  constexpr DWORD kTable[] = {D3DTA_CURRENT,
                              D3DTA_DIFFUSE,
                              D3DTA_SPECULAR,
                              D3DTA_TEXTURE,
                              D3DTA_TEMP,
                              D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE,
                              D3DTA_TEXTURE | D3DTA_COMPLEMENT};
  return index >= 0 && index < 7 ? kTable[index] : D3DTA_CURRENT;
}

DWORD TextureOperationToD3D(int32_t index) {
  // Index k is the Direct3D operation numbered k + 1.
  return index >= 0 && index <= 23 ? DWORD(index) + 1 : D3DTOP_DISABLE;
}

DWORD TextureTransformFlagsToD3D(int32_t flags) {
  DWORD count = D3DTTFF_DISABLE;
  if (flags & 8) count = D3DTTFF_COUNT4;
  else if (flags & 4) count = D3DTTFF_COUNT3;
  else if (flags & 2) count = D3DTTFF_COUNT2;
  else if (flags & 1) count = D3DTTFF_COUNT1;
  if (flags & 0x10) count |= D3DTTFF_PROJECTED;
  return count;
}

void SetTexture(int32_t sampler, CTexture* texture) {
  if (CTextureBindingState* v = WriteBinding(sampler)) v->texture = texture;
}

void SetTextureFilter(int32_t sampler, int32_t minification, int32_t magnification, int32_t mip) {
  if (CTextureBindingState* v = WriteBinding(sampler)) {
    v->minFilter = minification;
    v->magFilter = magnification;
    v->mipFilter = mip;
  }
}

void SetTextureAddress(int32_t sampler, int32_t u, int32_t v, int32_t w) {
  if (CTextureBindingState* b = WriteBinding(sampler)) {
    b->addressU = u;
    b->addressV = v;
    b->addressW = w;
  }
}

void SetTextureParams(int32_t sampler, uint32_t a, uint32_t b, uint32_t c) {
  if (CTextureBindingState* v = WriteBinding(sampler)) {
    v->extra[0] = a;
    v->extra[1] = b;
    v->extra[2] = c;
  }
}

void SetTexCoordIndex(int32_t stage, int32_t index) {
  if (CTextureStageState* v = WriteStage(stage)) v->texCoordIndex = index;
}

void SetTextureTransformFlags(int32_t stage, int32_t flags) {
  if (CTextureStageState* v = WriteStage(stage)) v->transformFlags = flags;
}

void SetTextureCombine(int32_t stage, int32_t colorArg1, int32_t colorOp, int32_t colorArg2, int32_t alphaArg1,
                       int32_t alphaOp, int32_t alphaArg2) {
  if (CTextureStageState* v = WriteStage(stage)) {
    v->colorArg1 = colorArg1;
    v->colorOp = colorOp;
    v->colorArg2 = colorArg2;
    v->alphaArg1 = alphaArg1;
    v->alphaOp = alphaOp;
    v->alphaArg2 = alphaArg2;
    v->preset = 0;
  }
}

void SetTextureCombinePreset(int32_t stage, int32_t preset) {
  if (CTextureStageState* v = WriteStage(stage)) v->preset = preset;
}

void SetTexCoordGen(int32_t stage, int32_t mode) {
  if (CTextureStageState* v = WriteStage(stage)) v->texCoordGen = mode;
}

void ApplyTextureState(IDirect3DDevice9* device, const CDirect3DDevice& owner) {
  CRenderStateStacks& s = GetRenderStateStacks();
  ApplyBindings(device, owner, s);
  ApplyStages(device, owner, s);
}
