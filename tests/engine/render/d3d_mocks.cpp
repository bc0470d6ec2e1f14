// The one home of the Direct3D mocks' code; see d3d_mocks.h.
#include "tests/engine/render/d3d_mocks.h"

namespace render_test {
MockVertexBuffer::MockVertexBuffer() = default;
MockVertexBuffer::~MockVertexBuffer() = default;
MockIndexBuffer::MockIndexBuffer() = default;
MockIndexBuffer::~MockIndexBuffer() = default;
MockSurface::MockSurface() = default;
MockSurface::~MockSurface() = default;
MockTexture::MockTexture() = default;
MockTexture::~MockTexture() = default;
MockVolumeTexture::MockVolumeTexture() = default;
MockVolumeTexture::~MockVolumeTexture() = default;
MockCubeTexture::MockCubeTexture() = default;
MockCubeTexture::~MockCubeTexture() = default;
MockEffect::MockEffect() = default;
MockEffect::~MockEffect() = default;
MockDevice::MockDevice() = default;
MockDevice::~MockDevice() = default;
MockDirect3D::MockDirect3D() = default;
MockDirect3D::~MockDirect3D() = default;
}  // namespace render_test

template class ::testing::NiceMock<render_test::MockVertexBuffer>;
template class ::testing::StrictMock<render_test::MockVertexBuffer>;
template class ::testing::NiceMock<render_test::MockIndexBuffer>;
template class ::testing::StrictMock<render_test::MockIndexBuffer>;
template class ::testing::NiceMock<render_test::MockSurface>;
template class ::testing::StrictMock<render_test::MockSurface>;
template class ::testing::NiceMock<render_test::MockTexture>;
template class ::testing::StrictMock<render_test::MockTexture>;
template class ::testing::NiceMock<render_test::MockVolumeTexture>;
template class ::testing::StrictMock<render_test::MockVolumeTexture>;
template class ::testing::NiceMock<render_test::MockCubeTexture>;
template class ::testing::StrictMock<render_test::MockCubeTexture>;
template class ::testing::NiceMock<render_test::MockEffect>;
template class ::testing::StrictMock<render_test::MockEffect>;
template class ::testing::NiceMock<render_test::MockDevice>;
template class ::testing::StrictMock<render_test::MockDevice>;
template class ::testing::NiceMock<render_test::MockDirect3D>;
template class ::testing::StrictMock<render_test::MockDirect3D>;
