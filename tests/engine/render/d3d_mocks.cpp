// The one home of the Direct3D mocks' code; see d3d_mocks.h.
#include "tests/engine/render/d3d_mocks.h"

#define ORVEX_D3D_MOCK_HOME(mock)                                \
  render_test::mock::mock() = default;                           \
  render_test::mock::~mock() = default;                          \
  template class ::testing::NiceMock<render_test::mock>;         \
  template class ::testing::StrictMock<render_test::mock>;
ORVEX_D3D_MOCKS(ORVEX_D3D_MOCK_HOME)
