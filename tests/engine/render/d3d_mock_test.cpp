// Call sequences and arguments of the render resources and the device, on a
// recording fake of the Direct3D 9 interfaces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/render/d3d_buffers.h"
#include "engine/render/d3d_device.h"
#include "engine/render/d3d_shaders.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dx_error.h"
#include "tests/engine/render/d3d_mocks.h"

namespace {

using namespace render_test;
using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArgPointee;
using ::testing::SetArgPointee;
using ::testing::StrictMock;

const HWND kWindow = reinterpret_cast<HWND>(0x1234);

class MockDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter.direct3D = &d3d;
    adapter.ordinal = 0;
    adapter.desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    info.deviceType = D3DDEVTYPE_HAL;
    info.caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.MaxTextureBlendStages = 4;
    caps.NumSimultaneousRTs = 1;
    ON_CALL(d3d, CreateDevice).WillByDefault(DoAll(SetArgPointee<5>(&dev), Return(D3D_OK)));
    ON_CALL(dev, GetDeviceCaps).WillByDefault([this](D3DCAPS9* out) {
      *out = caps;
      return D3D_OK;
    });
    ON_CALL(dev, GetRenderTarget(_, _)).WillByDefault(Return(D3DERR_NOTFOUND));
    ON_CALL(dev, GetRenderTarget(0, _)).WillByDefault(DoAll(SetArgPointee<1>(&backBuffer), Return(D3D_OK)));
    ON_CALL(dev, GetDepthStencilSurface).WillByDefault(DoAll(SetArgPointee<0>(&depthBuffer), Return(D3D_OK)));
    ON_CALL(backBuffer, GetDesc).WillByDefault([](D3DSURFACE_DESC* d) {
      *d = D3DSURFACE_DESC{};
      d->Format = D3DFMT_X8R8G8B8;
      d->Width = 640;
      d->Height = 480;
      return D3D_OK;
    });
  }

  void Create(const CDisplaySettings& settings = CDisplaySettings(640, 480, CPixelFormat::X8R8G8B8, 63, 0)) {
    device = std::make_unique<CDirect3DDevice>();
    device->Initialize(kWindow, &adapter, &info, settings);
  }

  NiceMock<MockDirect3D> d3d;
  NiceMock<MockDevice> dev;
  NiceMock<MockSurface> backBuffer, depthBuffer;
  CAdapterInfo adapter;
  CDeviceInfo info;
  D3DCAPS9 caps{};
  std::unique_ptr<CDirect3DDevice> device;
};

TEST_F(MockDeviceTest, PresentationParametersFromSettings) {
  struct Case {
    uint32_t flags, interval, refresh;
    BOOL windowed;
    UINT width, height;
    D3DFORMAT backBuffer;
    UINT presentInterval;
  };
  const Case cases[] = {
      // Windowed: the desktop format and the window's client area.
      {0, 1, 0, TRUE, 0, 0, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_ONE},
      {0, 0, 0, TRUE, 0, 0, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_IMMEDIATE},
      {1, 2, 0, FALSE, 800, 600, D3DFMT_R5G6B5, D3DPRESENT_INTERVAL_IMMEDIATE},
      {1, 1, 75, FALSE, 800, 600, D3DFMT_R5G6B5, D3DPRESENT_INTERVAL_ONE},
  };
  for (const Case& c : cases) {
    CDisplaySettings settings(800, 600, CPixelFormat::R5G6B5, CPixelFormat("d24s8").GetId(), c.flags);
    settings.intervalMode = c.interval;
    settings.refreshRate = c.refresh;
    settings.backBufferCount = 2;
    D3DPRESENT_PARAMETERS pp{};
    EXPECT_CALL(d3d, CreateDevice(0, D3DDEVTYPE_HAL, kWindow, D3DCREATE_MIXED_VERTEXPROCESSING, _, _))
        .WillOnce(DoAll(SaveArgPointee<4>(&pp), SetArgPointee<5>(&dev), Return(D3D_OK)));
    Create(settings);
    EXPECT_EQ(pp.Windowed, c.windowed);
    EXPECT_EQ(pp.BackBufferWidth, c.width);
    EXPECT_EQ(pp.BackBufferHeight, c.height);
    EXPECT_EQ(pp.BackBufferFormat, c.backBuffer);
    EXPECT_EQ(pp.PresentationInterval, c.presentInterval);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, c.windowed ? 0u : c.refresh);
    EXPECT_EQ(pp.BackBufferCount, 2u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.hDeviceWindow, kWindow);
    EXPECT_TRUE(pp.EnableAutoDepthStencil);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(device->GetSettings(), settings);
    device.reset();
  }
}

TEST_F(MockDeviceTest, CreationRetriesOnceThenRaises) {
  info.caps.DevCaps = 0;  // no hardware transform: software processing
  EXPECT_CALL(d3d, CreateDevice(_, _, _, D3DCREATE_SOFTWARE_VERTEXPROCESSING, _, _))
      .WillOnce(Return(D3DERR_NOTAVAILABLE))
      .WillOnce(DoAll(SetArgPointee<5>(&dev), Return(D3D_OK)));
  Create();
  EXPECT_EQ(device->GetD3DDevice(), &dev);
  device.reset();

  EXPECT_CALL(d3d, CreateDevice).Times(2).WillRepeatedly(Return(D3DERR_OUTOFVIDEOMEMORY));
  try {
    Create();
    FAIL();
  } catch (const Halvane::CDirectXException& e) {
    EXPECT_EQ(e.GetResult(), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_NE(std::string(e.what()).find(", CDirect3DDevice::Initialize\n"), std::string::npos);
  }
}

TEST_F(MockDeviceTest, SecondInitializeResetsAndResetFailureRaises) {
  Create();
  D3DPRESENT_PARAMETERS pp{};
  EXPECT_CALL(d3d, CreateDevice).Times(0);
  EXPECT_CALL(dev, Reset(_)).WillOnce(DoAll(SaveArgPointee<0>(&pp), Return(D3D_OK)));
  device->Initialize(kWindow, &adapter, &info, CDisplaySettings(320, 200, CPixelFormat::R5G6B5, 63, 1));
  EXPECT_EQ(pp.BackBufferWidth, 320u);
  EXPECT_FALSE(pp.Windowed);

  EXPECT_CALL(dev, Reset(_)).WillOnce(Return(D3DERR_INVALIDCALL));
  try {
    device->Reset();
    FAIL();
  } catch (const Halvane::CDirectXException& e) {
    EXPECT_NE(std::string(e.what()).find("(D3DERR_INVALIDCALL)"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find(", CDirect3DDevice::Reset\n"), std::string::npos);
  }
  EXPECT_CALL(dev, Present(nullptr, nullptr, nullptr, nullptr)).WillOnce(Return(D3DERR_DEVICELOST));
  device->Present();  // the result is dropped
}

TEST_F(MockDeviceTest, CapabilitiesSetTheDeviceFields) {
  struct Case {
    DWORD ps, vs, rts;
    int32_t psLevel, vsLevel, rtCount;
  };
  const Case cases[] = {
      {0xFFFF0100, 0xFFFE0100, 1, 1, 7, 1},
      {0xFFFF0104, 0xFFFE0101, 1, 5, 8, 1},
      {0xFFFF0200, 0xFFFE0200, 1, 0, 6, 1},  // 2.0 keeps the constructed levels
      {0xFFFF0103, 0xFFFE0300, 4, 4, 6, 1},  // only slot 0 answers: lowered to 1
      {0, 0, 100, 0, 6, 1},                  // more slots than the tables hold
  };
  for (const Case& c : cases) {
    caps.PixelShaderVersion = c.ps;
    caps.VertexShaderVersion = c.vs;
    caps.NumSimultaneousRTs = c.rts;
    caps.StencilCaps = D3DSTENCILCAPS_TWOSIDED;
    caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    Create();
    EXPECT_EQ(device->m_pixelShaderLevel, c.psLevel) << std::hex << c.ps;
    EXPECT_EQ(device->m_vertexShaderLevel, c.vsLevel) << std::hex << c.vs;
    EXPECT_EQ(device->m_renderTargetCount, c.rtCount);
    EXPECT_EQ(device->m_textureStageCount, 4);
    EXPECT_EQ(device->m_simultaneousTextureCount, 4);
    EXPECT_EQ(device->m_twoSidedStencil, 1);
    EXPECT_EQ(device->m_dynamicTextures, 1);
    ASSERT_NE(device->GetRenderTarget(0), nullptr);
    EXPECT_EQ(device->GetRenderTarget(0)->GetSurface(), &backBuffer);
    EXPECT_EQ(device->GetRenderTarget(0)->width, 640);
    EXPECT_EQ(device->GetRenderTarget(0)->format, CPixelFormat(CPixelFormat::X8R8G8B8));
    EXPECT_EQ(device->GetDepthStencil()->GetSurface(), &depthBuffer);
    EXPECT_EQ(device->GetRenderTarget(8), nullptr);
    device.reset();
  }
}

TEST(MockEnumeration, KeepsModesThatPassAndHaveAnId) {
  NiceMock<MockDirect3D> d3d;
  ON_CALL(d3d, GetAdapterCount).WillByDefault(Return(1));
  ON_CALL(d3d, GetAdapterDisplayMode).WillByDefault([](UINT, D3DDISPLAYMODE* m) {
    *m = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
  });
  ON_CALL(d3d, GetDeviceCaps(_, D3DDEVTYPE_REF, _)).WillByDefault(Return(D3DERR_NOTAVAILABLE));
  ON_CALL(d3d, GetAdapterModeCount(_, D3DFMT_A2R10G10B10)).WillByDefault(Return(1));
  ON_CALL(d3d, GetAdapterModeCount(_, D3DFMT_R5G6B5)).WillByDefault(Return(2));
  ON_CALL(d3d, EnumAdapterModes(_, D3DFMT_A2R10G10B10, _, _)).WillByDefault([](UINT, D3DFORMAT f, UINT, D3DDISPLAYMODE* m) {
    *m = {640, 480, 60, f};
    return D3D_OK;
  });
  ON_CALL(d3d, EnumAdapterModes(_, D3DFMT_R5G6B5, _, _)).WillByDefault([](UINT, D3DFORMAT f, UINT i, D3DDISPLAYMODE* m) {
    *m = {800 + 224 * i, 600 + 168 * i, 75, f};
    return D3D_OK;
  });
  // The second 16-bit mode fails the windowed device check.
  ON_CALL(d3d, CheckDeviceType(_, _, _, _, _)).WillByDefault(Return(D3D_OK));
  EXPECT_CALL(d3d, CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE))
      .WillOnce(Return(D3D_OK))
      .WillOnce(Return(D3DERR_NOTAVAILABLE));

  CAdapterList adapters;
  EnumerateAdapters(&d3d, adapters);
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].desktopMode.Width, 1280u);
  EXPECT_EQ(adapters[0].direct3D, &d3d);
  ASSERT_EQ(adapters[0].devices.size(), 1u);  // REF left out
  const CDeviceInfo& hal = adapters[0].devices[0];
  EXPECT_STREQ(hal.name, "HAL");
  // A2R10G10B10 has no pixel-format id: dropped.
  ASSERT_EQ(hal.modes.size(), 1u);
  CDisplaySettings expected(800, 600, CPixelFormat::R5G6B5, 0, 0);
  expected.refreshRate = 75;
  EXPECT_EQ(hal.modes[0], expected);
}

TEST(MockBuffers, CreationArgumentsAndLockFlags) {
  struct Case {
    uint32_t flags, usage;
    DWORD d3dUsage;
    D3DPOOL pool;
    DWORD lockFlags;
    bool listed;
  };
  const Case cases[] = {
      {0x2011, 0, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED, 0, false},
      {0x2011, 0x100, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3DLOCK_DISCARD, true},
      {0x201, 0, D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_SYSTEMMEM, 0, false},
      {0x201, 0x101, D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT,
       D3DLOCK_DISCARD, true},
  };
  for (const Case& c : cases) {
    NiceMock<MockDirect3D> d3d;
    NiceMock<MockDevice> dev;
    StrictMock<MockVertexBuffer> vb;
    CAdapterInfo adapter;
    adapter.direct3D = &d3d;
    CDeviceInfo info;
    ON_CALL(d3d, CreateDevice).WillByDefault(DoAll(SetArgPointee<5>(&dev), Return(D3D_OK)));
    CDirect3DDevice device;
    device.Initialize(kWindow, &adapter, &info, CDisplaySettings());

    const CVertexFormat format(c.flags, 2);
    const DWORD fvf = FVFFromVertexFormat(format);
    EXPECT_CALL(dev, CreateVertexBuffer(format.GetSize() * 10, c.d3dUsage, fvf, c.pool, _, nullptr))
        .WillOnce(DoAll(SetArgPointee<4>(&vb), Return(D3D_OK)));
    auto* buffer = AddReference(new CDirect3DStaticVertexBuffer(10, format, c.usage, &device));
    EXPECT_EQ(device.GetVertexBuffers().size(), c.listed ? 1u : 0u);
    EXPECT_EQ(buffer->GetFVF(), fvf);
    EXPECT_EQ(buffer->GetBuffer(), &vb);

    // Vertices are addressed from the buffer's start: writing 2 from vertex 3
    // locks exactly their bytes and fills them.
    std::vector<uint8_t> memory(format.GetSize() * 2, 0xCD);
    {
      InSequence order;
      EXPECT_CALL(vb, Lock(3 * format.GetSize(), 2 * format.GetSize(), _, c.lockFlags))
          .WillOnce(DoAll(SetArgPointee<2>(memory.data()), Return(D3D_OK)));
      EXPECT_CALL(vb, Unlock()).WillOnce(Return(D3D_OK));
    }
    CVertexRecord records[2];
    records[0].position[0] = 1.5f;
    records[1].position[0] = 2.5f;
    EXPECT_EQ(buffer->SetVertices(records, 2, 3), D3D_OK);
    float x;
    std::memcpy(&x, memory.data() + format.GetSize(), 4);
    EXPECT_EQ(x, 2.5f);

    // A count of 0 still locks and unlocks once; a range past the end is
    // refused without touching the device.
    EXPECT_CALL(vb, Lock(0, 0, _, c.lockFlags)).WillOnce(DoAll(SetArgPointee<2>(memory.data()), Return(D3D_OK)));
    EXPECT_CALL(vb, Unlock()).WillOnce(Return(D3D_OK));
    EXPECT_EQ(buffer->SetVertices(records, 0, 0), D3D_OK);
    EXPECT_EQ(buffer->Lock(5, 8, 0), D3DERR_INVALIDCALL);

    EXPECT_CALL(vb, Release()).WillOnce(Return(0));
    ReleaseReference(buffer);
    EXPECT_TRUE(device.GetVertexBuffers().empty());
  }
}

TEST(MockBuffers, DynamicRingLocksTheNextBuffer) {
  NiceMock<MockDirect3D> d3d;
  NiceMock<MockDevice> dev;
  NiceMock<MockVertexBuffer> vbs[3];
  CAdapterInfo adapter;
  adapter.direct3D = &d3d;
  CDeviceInfo info;
  ON_CALL(d3d, CreateDevice).WillByDefault(DoAll(SetArgPointee<5>(&dev), Return(D3D_OK)));
  CDirect3DDevice device;
  device.Initialize(kWindow, &adapter, &info, CDisplaySettings());
  EXPECT_CALL(dev, CreateVertexBuffer(36 * 32, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, _, D3DPOOL_DEFAULT, _, _))
      .WillOnce(DoAll(SetArgPointee<4>(&vbs[0]), Return(D3D_OK)))
      .WillOnce(DoAll(SetArgPointee<4>(&vbs[1]), Return(D3D_OK)))
      .WillOnce(DoAll(SetArgPointee<4>(&vbs[2]), Return(D3D_OK)));
  auto* ring = AddReference(new CDirect3DDynamicVertexBuffer(3, 32, CVertexFormat(0x2011, 2), 0x100, &device));
  EXPECT_EQ(device.GetVertexBuffers().size(), 3u);  // the ring's buffers, not the ring
  {
    InSequence order;
    for (int i : {1, 2, 0, 1}) EXPECT_CALL(vbs[i], Lock(0, 0, _, D3DLOCK_DISCARD)).WillOnce(Return(D3D_OK));
  }
  for (IDirect3DVertexBuffer9* expected : {&vbs[1], &vbs[2], &vbs[0], &vbs[1]}) {
    ring->Lock(0, 0, 0);
    EXPECT_EQ(ring->GetBuffer(), expected);
  }
  for (auto& vb : vbs) EXPECT_CALL(vb, Release()).WillOnce(Return(0));
  ReleaseReference(ring);
  EXPECT_TRUE(device.GetVertexBuffers().empty());
}

TEST(MockTextures, CreationArgumentsAndDeviceLists) {
  struct Case {
    int kind;  // 0 2D, 1 volume, 2 cube
    uint32_t flags;
    DWORD usage;
    D3DPOOL pool;
  };
  const Case cases[] = {
      {0, 0, 0, D3DPOOL_MANAGED},
      {0, 4, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT},
      {0, 2, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT},
      {0, 1, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT},
      {1, 4, D3DUSAGE_DYNAMIC, D3DPOOL_MANAGED},
      {1, 2, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT},
      {2, 4, D3DUSAGE_DYNAMIC, D3DPOOL_MANAGED},
      {2, 1, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT},
  };
  for (const Case& c : cases) {
    NiceMock<MockDirect3D> d3d;
    NiceMock<MockDevice> dev;
    NiceMock<MockTexture> t2;
    NiceMock<MockVolumeTexture> t3;
    NiceMock<MockCubeTexture> tc;
    CAdapterInfo adapter;
    adapter.direct3D = &d3d;
    CDeviceInfo info;
    ON_CALL(d3d, CreateDevice).WillByDefault(DoAll(SetArgPointee<5>(&dev), Return(D3D_OK)));
    CDirect3DDevice device;
    device.Initialize(kWindow, &adapter, &info, CDisplaySettings());
    CTexture* texture = nullptr;
    if (c.kind == 0) {
      EXPECT_CALL(dev, CreateTexture(64, 32, 3, c.usage, D3DFMT_A8R8G8B8, c.pool, _, nullptr))
          .WillOnce(DoAll(SetArgPointee<6>(&t2), Return(D3D_OK)));
      EXPECT_CALL(t2, Release()).WillOnce(Return(0));
      texture = new CDirect3D2DTexture(64, 32, CPixelFormat::A8R8G8B8, 3, c.flags, nullptr, &device);
    } else if (c.kind == 1) {
      EXPECT_CALL(dev, CreateVolumeTexture(8, 4, 2, 0, c.usage, D3DFMT_A8R8G8B8, c.pool, _, nullptr))
          .WillOnce(DoAll(SetArgPointee<7>(&t3), Return(D3D_OK)));
      EXPECT_CALL(t3, Release()).WillOnce(Return(0));
      texture = new CDirect3D3DTexture(8, 4, 2, CPixelFormat::A8R8G8B8, 0, c.flags, nullptr, &device);
    } else {
      EXPECT_CALL(dev, CreateCubeTexture(16, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, _, nullptr))
          .WillOnce(DoAll(SetArgPointee<5>(&tc), Return(D3D_OK)));
      EXPECT_CALL(tc, Release()).WillOnce(Return(0));
      texture = new CDirect3DCubeTexture(16, CPixelFormat::A8R8G8B8, 1, c.flags, &device);
    }
    AddReference(texture);
    EXPECT_EQ(device.GetTextures().size(), c.pool == D3DPOOL_DEFAULT ? 1u : 0u) << c.kind << " " << c.flags;
    ReleaseReference(texture);
    EXPECT_TRUE(device.GetTextures().empty());
  }
}

TEST(MockTextures, CreationFailureRaisesWithTheConstructorsName) {
  NiceMock<MockDirect3D> d3d;
  NiceMock<MockDevice> dev;
  CAdapterInfo adapter;
  adapter.direct3D = &d3d;
  CDeviceInfo info;
  ON_CALL(d3d, CreateDevice).WillByDefault(DoAll(SetArgPointee<5>(&dev), Return(D3D_OK)));
  CDirect3DDevice device;
  device.Initialize(kWindow, &adapter, &info, CDisplaySettings());
  ON_CALL(dev, CreateTexture).WillByDefault(Return(D3DERR_OUTOFVIDEOMEMORY));
  ON_CALL(dev, CreateIndexBuffer).WillByDefault(Return(D3DERR_OUTOFVIDEOMEMORY));
  const uint64_t slots = CDirect3DPalette::FreeSlotMask();
  auto* palette = AddReference(new CDirect3DPalette(256, CPixelFormat::A8R8G8B8, &device));
  try {
    new CDirect3D2DTexture(4, 4, CPixelFormat::P8, 1, 4, palette, &device);
    FAIL();
  } catch (const Halvane::CDirectXException& e) {
    EXPECT_NE(std::string(e.what()).find(", CDirect3D2DTexture::CDirect3D2DTexture\n"), std::string::npos);
  }
  EXPECT_EQ(palette->m_refCount, 1);  // the failed texture took no reference
  EXPECT_TRUE(device.GetTextures().empty());
  EXPECT_THROW(new CDirect3DIndexBuffer(6, 1, &device), Halvane::CDirectXException);
  EXPECT_TRUE(device.GetIndexBuffers().empty());
  ReleaseReference(palette);
  EXPECT_EQ(CDirect3DPalette::FreeSlotMask(), slots);
}

TEST_F(MockDeviceTest, LostAndResetReleaseAndRecreateInOrder) {
  Create();
  StrictMock<MockTexture> deviceTexture;
  NiceMock<MockTexture> managedTexture;
  StrictMock<MockIndexBuffer> indexBuffer;
  StrictMock<MockVertexBuffer> vertexBuffer;
  NiceMock<MockVertexBuffer> managedVertexBuffer;
  NiceMock<MockSurface> offscreen;
  StrictMock<MockEffect> effectObject;
  ON_CALL(offscreen, GetDesc).WillByDefault([](D3DSURFACE_DESC* d) {
    *d = D3DSURFACE_DESC{};
    d->Format = D3DFMT_A8R8G8B8;
    d->Width = 32;
    d->Height = 16;
    return D3D_OK;
  });

  EXPECT_CALL(dev, CreateTexture(_, _, _, _, _, D3DPOOL_DEFAULT, _, _))
      .WillRepeatedly(DoAll(SetArgPointee<6>(&deviceTexture), Return(D3D_OK)));
  EXPECT_CALL(dev, CreateTexture(_, _, _, _, _, D3DPOOL_MANAGED, _, _))
      .WillOnce(DoAll(SetArgPointee<6>(&managedTexture), Return(D3D_OK)));
  EXPECT_CALL(dev, CreateIndexBuffer(12, D3DUSAGE_SOFTWAREPROCESSING, D3DFMT_INDEX16, D3DPOOL_DEFAULT, _, _))
      .WillRepeatedly(DoAll(SetArgPointee<4>(&indexBuffer), Return(D3D_OK)));
  EXPECT_CALL(dev, CreateVertexBuffer(_, _, _, D3DPOOL_DEFAULT, _, _))
      .WillRepeatedly(DoAll(SetArgPointee<4>(&vertexBuffer), Return(D3D_OK)));
  EXPECT_CALL(dev, CreateVertexBuffer(_, _, _, D3DPOOL_MANAGED, _, _))
      .WillOnce(DoAll(SetArgPointee<4>(&managedVertexBuffer), Return(D3D_OK)));
  EXPECT_CALL(dev, CreateOffscreenPlainSurface(32, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, _, _))
      .WillRepeatedly(DoAll(SetArgPointee<4>(&offscreen), Return(D3D_OK)));

  auto* texture = AddReference(new CDirect3D2DTexture(16, 16, CPixelFormat::A8R8G8B8, 1, 2, nullptr, device.get()));
  auto* managed = AddReference(new CDirect3D2DTexture(16, 16, CPixelFormat::A8R8G8B8, 1, 0, nullptr, device.get()));
  auto* indices = AddReference(new CDirect3DIndexBuffer(6, 1, device.get()));
  auto* vertices = AddReference(new CDirect3DStaticVertexBuffer(4, CVertexFormat(0x2001, 0), 0x100, device.get()));
  auto* managedVertices = AddReference(new CDirect3DStaticVertexBuffer(4, CVertexFormat(0x2001, 0), 0, device.get()));
  auto* surface = new CDirect3DSurface(32, 16, CPixelFormat::A8R8G8B8, false, device.get());
  auto* effect = AddReference(new CDirect3DEffect(device.get()));
  effect->SetEffectObject(&effectObject);
  EXPECT_EQ(device->GetEffects().size(), 1u);

  {
    InSequence order;
    EXPECT_CALL(deviceTexture, Release()).WillOnce(Return(0));
    EXPECT_CALL(indexBuffer, Release()).WillOnce(Return(0));
    EXPECT_CALL(vertexBuffer, Release()).WillOnce(Return(0));
    EXPECT_CALL(effectObject, OnLostDevice()).WillOnce(Return(D3D_OK));
  }
  EXPECT_CALL(managedTexture, Release()).Times(0);
  EXPECT_CALL(managedVertexBuffer, Release()).Times(0);
  EXPECT_CALL(offscreen, Release()).WillOnce(Return(0));
  EXPECT_CALL(backBuffer, Release()).WillOnce(Return(0));
  EXPECT_CALL(depthBuffer, Release()).WillOnce(Return(0));
  device->OnLostDevice();
  ::testing::Mock::VerifyAndClearExpectations(&deviceTexture);
  EXPECT_EQ(texture->GetTexture(), nullptr);
  EXPECT_EQ(managed->GetTexture(), &managedTexture);
  EXPECT_EQ(surface->GetSurface(), nullptr);

  const D3DXHANDLE techniques[] = {"first", "second", "third"};
  {
    InSequence order;
    EXPECT_CALL(dev, CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, _, _))
        .WillOnce(DoAll(SetArgPointee<6>(&deviceTexture), Return(D3D_OK)));
    EXPECT_CALL(dev, CreateIndexBuffer(12, _, _, D3DPOOL_DEFAULT, _, _))
        .WillOnce(DoAll(SetArgPointee<4>(&indexBuffer), Return(D3D_OK)));
    EXPECT_CALL(dev, CreateVertexBuffer(_, _, _, D3DPOOL_DEFAULT, _, _))
        .WillOnce(DoAll(SetArgPointee<4>(&vertexBuffer), Return(D3D_OK)));
    EXPECT_CALL(effectObject, OnResetDevice()).WillOnce(Return(D3D_OK));
    EXPECT_CALL(effectObject, FindNextValidTechnique(nullptr, _))
        .WillOnce(DoAll(SetArgPointee<1>(techniques[0]), Return(D3D_OK)));
    EXPECT_CALL(effectObject, FindNextValidTechnique(techniques[0], _))
        .WillOnce(DoAll(SetArgPointee<1>(techniques[1]), Return(D3D_OK)));
    EXPECT_CALL(effectObject, FindNextValidTechnique(techniques[1], _))
        .WillOnce(DoAll(SetArgPointee<1>(techniques[2]), Return(D3D_OK)));
    EXPECT_CALL(effectObject, FindNextValidTechnique(techniques[2], _))
        .WillOnce(DoAll(SetArgPointee<1>(nullptr), Return(D3D_OK)));
    EXPECT_CALL(effectObject, SetTechnique(techniques[2])).WillOnce(Return(D3D_OK));
    EXPECT_CALL(dev, GetRenderTarget(0, _)).WillOnce(DoAll(SetArgPointee<1>(&backBuffer), Return(D3D_OK)));
    EXPECT_CALL(dev, CreateOffscreenPlainSurface(32, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, _, _))
        .WillOnce(DoAll(SetArgPointee<4>(&offscreen), Return(D3D_OK)));
  }
  device->OnResetDevice();
  EXPECT_EQ(effect->GetTechnique(), techniques[2]);
  EXPECT_EQ(texture->GetTexture(), &deviceTexture);
  EXPECT_EQ(surface->GetSurface(), &offscreen);
  EXPECT_EQ(device->GetRenderTarget(0)->GetSurface(), &backBuffer);

  // Destruction of the device releases every device object, then the device.
  {
    InSequence order;
    EXPECT_CALL(deviceTexture, Release()).WillOnce(Return(0));
    EXPECT_CALL(indexBuffer, Release()).WillOnce(Return(0));
    EXPECT_CALL(vertexBuffer, Release()).WillOnce(Return(0));
    EXPECT_CALL(effectObject, Release()).WillOnce(Return(0));
    EXPECT_CALL(dev, Release()).WillOnce(Return(0));
  }
  EXPECT_CALL(offscreen, Release()).WillOnce(Return(0));
  EXPECT_CALL(backBuffer, Release()).WillOnce(Return(0));
  EXPECT_CALL(depthBuffer, Release()).WillOnce(Return(0));
  device.reset();
  // Resources that outlive the device do not reach back into it.
  EXPECT_CALL(managedTexture, Release()).WillOnce(Return(0));
  EXPECT_CALL(managedVertexBuffer, Release()).WillOnce(Return(0));
  ReleaseReference(texture);
  ReleaseReference(managed);
  ReleaseReference(indices);
  ReleaseReference(vertices);
  ReleaseReference(managedVertices);
  ReleaseReference(effect);
  delete surface;
}

TEST(MockEffects, NotificationsWithoutAnEffectObjectDoNothing) {
  StrictMock<MockEffect> object;
  CDirect3DEffect effect(nullptr);
  effect.OnLostDevice();
  effect.OnResetDevice();
  EXPECT_EQ(effect.GetTechnique(), nullptr);

  // No valid technique: the selection is none.
  effect.SetEffectObject(&object);
  EXPECT_CALL(object, OnResetDevice()).WillOnce(Return(D3D_OK));
  EXPECT_CALL(object, FindNextValidTechnique(nullptr, _)).WillOnce(DoAll(SetArgPointee<1>(nullptr), Return(D3D_OK)));
  EXPECT_CALL(object, SetTechnique(nullptr)).WillOnce(Return(D3D_OK));
  effect.OnResetDevice();
  EXPECT_CALL(object, Release()).WillOnce(Return(0));
}

TEST(MockSurfaces, LockFlagsAndRectangles) {
  NiceMock<MockDevice> dev;
  NiceMock<MockSurface> s;
  ON_CALL(s, GetDesc).WillByDefault([](D3DSURFACE_DESC* d) {
    *d = D3DSURFACE_DESC{};
    d->Format = D3DFMT_R5G6B5;
    d->Width = 20;
    d->Height = 10;
    return D3D_OK;
  });
  CDirect3DSurface surface(&s, nullptr);
  EXPECT_EQ(surface.width, 20);
  EXPECT_EQ(surface.format, CPixelFormat(CPixelFormat::R5G6B5));
  uint8_t memory[64 * 10] = {};
  struct Case {
    uint32_t flags;
    bool rectangle;
    DWORD lockFlags;
  };
  const Case cases[] = {
      {0, false, D3DLOCK_DISCARD | D3DLOCK_READONLY},
      {Halvane::CSurface::kLockWrite, true, D3DLOCK_DISCARD},
      {Halvane::CSurface::kViewportLock, false, D3DLOCK_READONLY},
      {Halvane::CSurface::kViewportLock | Halvane::CSurface::kLockWrite, true, 0},
  };
  for (const Case& c : cases) {
    surface.flags = c.flags;
    RECT seen{-1, -1, -1, -1};
    bool hadRect = false;
    EXPECT_CALL(s, LockRect(_, _, c.lockFlags)).WillOnce([&](D3DLOCKED_RECT* out, const RECT* r, DWORD) {
      hadRect = r != nullptr;
      if (r) seen = *r;
      out->pBits = memory;
      out->Pitch = 64;
      return D3D_OK;
    });
    const CRectangle rect(0, 9, 19, 0);  // top, bottom, right, left
    EXPECT_EQ(surface.LockViewport(c.rectangle ? &rect : nullptr), 32);
    EXPECT_EQ(surface.data, memory);
    EXPECT_EQ(hadRect, c.rectangle);
    if (c.rectangle) {
      EXPECT_EQ(seen.left, 0);
      EXPECT_EQ(seen.top, 0);
      EXPECT_EQ(seen.right, 20);
      EXPECT_EQ(seen.bottom, 10);
    }
    EXPECT_CALL(s, UnlockRect()).WillOnce(Return(D3D_OK));
    surface.UnlockViewport();
  }
  EXPECT_CALL(s, LockRect).WillOnce(Return(D3DERR_WASSTILLDRAWING));
  EXPECT_THROW(surface.LockViewport(nullptr), Halvane::CDirectXException);
  EXPECT_CALL(s, ReleaseDC).Times(0);
  surface.ReleaseDC(nullptr);
  EXPECT_CALL(s, Release()).WillOnce(Return(0));
}

TEST_F(MockDeviceTest, SurfacesCreatedByKindAndPool) {
  Create();
  NiceMock<MockSurface> made;
  ON_CALL(made, GetDesc).WillByDefault([](D3DSURFACE_DESC* d) {
    *d = D3DSURFACE_DESC{};
    d->Format = D3DFMT_D24S8;
    d->Width = 8;
    d->Height = 4;
    return D3D_OK;
  });
  const size_t before = device->GetSurfaces().size();
  EXPECT_CALL(dev, CreateDepthStencilSurface(8, 4, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, _, nullptr))
      .WillOnce(DoAll(SetArgPointee<6>(&made), Return(D3D_OK)));
  auto depth = std::make_unique<CDirect3DSurface>(8, 4, CPixelFormat("d24s8"), false, device.get());
  EXPECT_TRUE(depth->CreatedHere());
  EXPECT_EQ(depth->format, CPixelFormat("d24s8"));
  EXPECT_EQ(device->GetSurfaces().size(), before + 1);

  EXPECT_CALL(dev, CreateOffscreenPlainSurface(8, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, _, nullptr))
      .WillOnce(Return(D3DERR_OUTOFVIDEOMEMORY));
  try {
    CDirect3DSurface failed(8, 4, CPixelFormat::X8R8G8B8, true, device.get());
    FAIL();
  } catch (const Halvane::CDirectXException& e) {
    EXPECT_NE(std::string(e.what()).find(", CDirect3DSurface::Initialize\n"), std::string::npos);
  }
  EXPECT_EQ(device->GetSurfaces().size(), before + 1);

  // A device context: the surface is locked for writing and unlocked first.
  {
    InSequence order;
    EXPECT_CALL(made, LockRect(_, nullptr, D3DLOCK_DISCARD)).WillOnce(Return(D3D_OK));
    EXPECT_CALL(made, UnlockRect()).WillOnce(Return(D3D_OK));
    EXPECT_CALL(made, GetDC(_)).WillOnce(DoAll(SetArgPointee<0>(reinterpret_cast<HDC>(0x77)), Return(D3D_OK)));
    EXPECT_CALL(made, ReleaseDC(reinterpret_cast<HDC>(0x77))).WillOnce(Return(D3DERR_INVALIDCALL));
  }
  HDC dc = depth->GetDC();
  EXPECT_EQ(dc, reinterpret_cast<HDC>(0x77));
  EXPECT_FALSE(depth->IsLocked());
  EXPECT_THROW(depth->ReleaseDC(dc), Halvane::CDirectXException);
  EXPECT_CALL(made, Release()).WillOnce(Return(0));
  depth.reset();
  EXPECT_EQ(device->GetSurfaces().size(), before);
}

}  // namespace
