#include "engine/render/d3d_shaders.h"

#include "engine/render/d3d_device.h"

ORVEX_RENDER_TYPE_DEFINE(CDirect3DVertexShader, CVertexShader)
ORVEX_RENDER_TYPE_DEFINE(CDirect3DPixelShader, CPixelShader)
ORVEX_RENDER_TYPE_DEFINE(CDirect3DEffect, CEffect)

CDirect3DPixelShader::~CDirect3DPixelShader() {
  if (m_shader) m_shader->Release();
}

CDirect3DEffect::CDirect3DEffect(CDirect3DDevice* device) : m_device(device) {
  if (m_device) m_device->AddEffect(this);
}

CDirect3DEffect::~CDirect3DEffect() {
  if (m_device) m_device->RemoveEffect(this);
  Release();
}

void CDirect3DEffect::OnLostDevice() {
  if (m_effect) m_effect->OnLostDevice();
}

void CDirect3DEffect::OnResetDevice() {
  if (!m_effect) return;
  m_effect->OnResetDevice();
  // An effect object that kept answering would never end the walk: the
  // number of steps is bounded.
  constexpr int kMaxTechniques = 4096;
  D3DXHANDLE last = nullptr;
  D3DXHANDLE current = nullptr;
  for (int i = 0; i < kMaxTechniques; ++i) {
    D3DXHANDLE next = nullptr;
    if (FAILED(m_effect->FindNextValidTechnique(current, &next)) || next == nullptr) break;
    last = current = next;
  }
  m_technique = last;
  m_effect->SetTechnique(last);
}

void CDirect3DEffect::Release() {
  if (m_effect) m_effect->Release();
  m_effect = nullptr;
}

void CDirect3DEffect::SetEffectObject(ID3DXEffect* effect) {
  Release();
  m_effect = effect;
}
