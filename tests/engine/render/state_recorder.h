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
  // Installs a device whose state calls all write to the log.
  void SetUp() override;
  void TearDown() override;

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
