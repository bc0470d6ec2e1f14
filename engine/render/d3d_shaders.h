// Shader and effect holders on the Direct3D 9 device. Nothing in the engine
// creates a device shader or an effect object; an effect without one draws
// nothing, and the classes keep their place in the registry and in the
// device's lost-and-reset handling.
#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "engine/render/resources.h"
#include "platform/d3d9/d3d9.h"

class CDirect3DDevice;

class CDirect3DVertexShader : public CVertexShader {
  ORVEX_RENDER_TYPE();

 public:
  CDirect3DVertexShader(uint32_t a, uint32_t b, uint32_t c, uint32_t d, IDirect3DDevice9* device)
      : CVertexShader(a, b, c, d), m_device(device) {}
  ~CDirect3DVertexShader() override = default;

  IDirect3DDevice9* m_device;
  uint32_t m_shaderWords[2] = {0, 0};
};

class CDirect3DPixelShader : public CPixelShader {
  ORVEX_RENDER_TYPE();

 public:
  explicit CDirect3DPixelShader(IDirect3DDevice9* device) : m_device(device) {}
  ~CDirect3DPixelShader() override;
  CDirect3DPixelShader(const CDirect3DPixelShader&) = delete;
  CDirect3DPixelShader& operator=(const CDirect3DPixelShader&) = delete;

  IDirect3DDevice9* m_device;
  std::vector<uint8_t> m_bytes;
  IDirect3DPixelShader9* m_shader = nullptr;
};

class CDirect3DEffect : public CEffect {
  ORVEX_RENDER_TYPE();

 public:
  explicit CDirect3DEffect(CDirect3DDevice* device);
  ~CDirect3DEffect() override;
  CDirect3DEffect(const CDirect3DEffect&) = delete;
  CDirect3DEffect& operator=(const CDirect3DEffect&) = delete;

  void OnLostDevice();
  // Passes the reset on and selects the last valid technique.
  void OnResetDevice();
  void Release();

  // Takes over the caller's reference to an effect object.
  void SetEffectObject(ID3DXEffect* effect);
  ID3DXEffect* GetEffectObject() const { return m_effect; }
  D3DXHANDLE GetTechnique() const { return m_technique; }
  void DetachDevice() { m_device = nullptr; }

  std::vector<std::pair<D3DXHANDLE, int32_t>> m_parameters;
  std::vector<std::tuple<D3DXHANDLE, int32_t, int32_t>> m_textures;

 private:
  CDirect3DDevice* m_device;
  ID3DXEffect* m_effect = nullptr;
  D3DXHANDLE m_technique = nullptr;
};

namespace {
[[maybe_unused]] const int32_t s_direct3DShaderTypeRegistration =
    (CDirect3DVertexShader::RegisterType(), CDirect3DPixelShader::RegisterType(), CDirect3DEffect::RegisterType());
}
