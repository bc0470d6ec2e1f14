// A recording fake device for the render-state tests: every state call the
// appliers make is written to a log as a short text, in order.
#pragma once

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/d3d_device.h"
#include "engine/render/pixel_format.h"
#include "engine/render/render_state.h"
#include "tests/engine/render/d3d_mocks.h"

namespace render_test {

class StateRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using ::testing::_;
    using ::testing::DoAll;
    using ::testing::Return;
    using ::testing::SetArgPointee;
    adapter.direct3D = &d3d;
    info.deviceType = D3DDEVTYPE_HAL;
    caps.MaxTextureBlendStages = 8;
    caps.NumSimultaneousRTs = 1;
    ON_CALL(d3d, CreateDevice).WillByDefault(DoAll(SetArgPointee<5>(&dev), Return(D3D_OK)));
    ON_CALL(dev, GetDeviceCaps).WillByDefault([this](D3DCAPS9* out) {
      *out = caps;
      return D3D_OK;
    });
    ON_CALL(dev, GetRenderTarget(_, _)).WillByDefault(Return(D3DERR_NOTFOUND));
    ON_CALL(dev, SetRenderState).WillByDefault([this](DWORD s, DWORD v) {
      return Log("rs " + std::to_string(s) + "=" + std::to_string(v));
    });
    ON_CALL(dev, SetTextureStageState).WillByDefault([this](DWORD stage, DWORD t, DWORD v) {
      return Log("tss " + std::to_string(stage) + " " + std::to_string(t) + "=" + std::to_string(v));
    });
    ON_CALL(dev, SetSamplerState).WillByDefault([this](DWORD s, DWORD t, DWORD v) {
      return Log("samp " + std::to_string(s) + " " + std::to_string(t) + "=" + std::to_string(v));
    });
    ON_CALL(dev, SetTexture).WillByDefault([this](DWORD s, IDirect3DBaseTexture9* t) {
      return Log("tex " + std::to_string(s) + (t ? "=set" : "=null"));
    });
    ON_CALL(dev, SetCurrentTexturePalette).WillByDefault([this](UINT p) {
      return Log("palette " + std::to_string(p));
    });
    ON_CALL(dev, SetTransform).WillByDefault([this](DWORD t, const D3DMATRIX* m) {
      transforms.push_back(*m);
      return Log("xf " + std::to_string(t));
    });
    ON_CALL(dev, SetViewport).WillByDefault([this](const D3DVIEWPORT9* v) {
      viewport = *v;
      return Log("viewport");
    });
    ON_CALL(dev, SetMaterial).WillByDefault([this](const D3DMATERIAL9* m) {
      material = *m;
      return Log("material");
    });
    ON_CALL(dev, SetLight).WillByDefault([this](DWORD i, const D3DLIGHT9* l) {
      light = *l;
      return Log("light " + std::to_string(i));
    });
    ON_CALL(dev, LightEnable).WillByDefault([this](DWORD i, BOOL on) {
      return Log("enable " + std::to_string(i) + "=" + std::to_string(on));
    });
    ON_CALL(dev, SetStreamSource).WillByDefault([this](UINT s, IDirect3DVertexBuffer9*, UINT o, UINT stride) {
      return Log("stream " + std::to_string(s) + " " + std::to_string(o) + " " + std::to_string(stride));
    });
    ON_CALL(dev, SetFVF).WillByDefault([this](DWORD f) { return Log("fvf " + std::to_string(f)); });
    ON_CALL(dev, SetIndices).WillByDefault([this](IDirect3DIndexBuffer9* b) {
      return Log(b ? "indices" : "indices null");
    });
    ON_CALL(dev, SetClipPlane).WillByDefault([this](DWORD i, const float* p) {
      return Log("clip " + std::to_string(i) + " " + std::to_string(p[0]));
    });
    ON_CALL(dev, SetSoftwareVertexProcessing).WillByDefault([this](BOOL on) {
      return Log("software " + std::to_string(on));
    });
    ON_CALL(dev, DrawPrimitive).WillByDefault([this](D3DPRIMITIVETYPE t, UINT start, UINT count) {
      return Log("draw " + std::to_string(t) + " " + std::to_string(start) + " " + std::to_string(count));
    });
    ON_CALL(dev, DrawIndexedPrimitive)
        .WillByDefault([this](D3DPRIMITIVETYPE t, INT base, UINT min, UINT vertices, UINT start, UINT count) {
          return Log("drawi " + std::to_string(t) + " " + std::to_string(base) + " " + std::to_string(min) + " " +
                     std::to_string(vertices) + " " + std::to_string(start) + " " + std::to_string(count));
        });
    device = std::make_unique<CDirect3DDevice>();
    device->Initialize(reinterpret_cast<HWND>(0x1234), &adapter, &info,
                       CDisplaySettings(640, 480, CPixelFormat::X8R8G8B8, 63, 0));
    ResetRenderState();
    SetRenderStateDevice(device.get());
  }
  void TearDown() override {
    SetRenderStateDevice(nullptr);
    ResetRenderState();
    device.reset();
  }

  HRESULT Log(const std::string& line) {
    log.push_back(line);
    return D3D_OK;
  }
  // The log of one apply.
  std::vector<std::string> Apply() {
    log.clear();
    ApplyRenderState();
    return log;
  }
  bool Has(const std::string& line) const {
    for (const std::string& l : log)
      if (l == line) return true;
    return false;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : log)
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  static std::string RS(DWORD state, DWORD value) {
    return "rs " + std::to_string(state) + "=" + std::to_string(value);
  }
  static std::string TSS(DWORD stage, DWORD type, DWORD value) {
    return "tss " + std::to_string(stage) + " " + std::to_string(type) + "=" + std::to_string(value);
  }
  static std::string SAMP(DWORD sampler, DWORD type, DWORD value) {
    return "samp " + std::to_string(sampler) + " " + std::to_string(type) + "=" + std::to_string(value);
  }
  static std::string XF(DWORD type) { return "xf " + std::to_string(type); }

  ::testing::NiceMock<MockDirect3D> d3d;
  ::testing::NiceMock<MockDevice> dev;
  CAdapterInfo adapter;
  CDeviceInfo info;
  D3DCAPS9 caps{};
  std::unique_ptr<CDirect3DDevice> device;
  std::vector<std::string> log;
  std::vector<D3DMATRIX> transforms;
  D3DVIEWPORT9 viewport{};
  D3DMATERIAL9 material{};
  D3DLIGHT9 light{};
};

inline bool SameMatrix(const D3DMATRIX& a, const CMatrix& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i)
    if (std::abs(a.m[i / 4][i % 4] - b.m[i]) > tolerance) return false;
  return true;
}

}  // namespace render_test
