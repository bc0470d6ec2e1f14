// The display module on the real headless device: creation, clears,
// presentation through the window, render targets, copies, factories and a
// change of settings.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/dinput_window.h"
#include "engine/render/d3d_buffers.h"
#include "engine/render/d3d_device.h"
#include "engine/render/d3d_shaders.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/display.h"
#include "engine/render/dx_error.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "platform/win32/sdl_window.h"

namespace {

// Depth-stencil format id looked up by name once; each settings record in these tests pairs it
// with X8R8G8B8 colour.
const int32_t kD24S8 = CPixelFormat("d24s8").GetId();

// SetUp and TearDown bracket every test with its own 64x48 windowed display (flags 0), so a test
// that changes settings or goes full screen leaves nothing behind for the next.
class DisplayTest : public ::testing::Test {
 protected:
  // From the start-up render state, whatever an earlier test left set.
  void SetUp() override {
    ResetRenderState();
    // Create runs after the reset so the viewport and texture-stage set-up it performs, checked by
    // the first test, are not undone by ResetRenderState.
    CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, kD24S8, 0));
  }
  void TearDown() override {
    CDisplay::Destroy();
    // Drains every Win32 message still queued once the window is gone, so none of them is handled
    // during the next test.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // The presented picture's pixels as 0xRRGGBB.
  std::vector<uint32_t> Frame(UINT* width = nullptr, UINT* height = nullptr) {
    // Room for up to 256x256 pixels, above the largest frame presented here (80x60); after the
    // read the vector is cut to the w*h the device reports, so a failed read with w and h still 0
    // leaves it empty.
    std::vector<uint32_t> pixels(256 * 256);
    UINT w = 0, h = 0;
    EXPECT_TRUE(d3d9::ReadPresentedFrame(CDisplay::GetD3DDevice(), &w, &h, pixels.data(), pixels.size()));
    pixels.resize(size_t(w) * h);
    // Only the colour channels are compared; the top byte of an X8R8G8B8 pixel carries nothing.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
  }
  uint32_t FramePixel() {
    std::vector<uint32_t> pixels = Frame();
    // The middle pixel: for 64x48 the index is 3072/2 = 1536, i.e. column 0 of row 24. An empty
    // frame gives a sentinel that matches no colour the tests clear to.
    return pixels.empty() ? 0xDEADBEEF : pixels[pixels.size() / 2];
  }
  // Copies level 0 of a texture onto the back buffer and presents.
  void ShowTexture(C2DTexture* texture) {
    IDirect3DDevice9* d = CDisplay::GetD3DDevice();
    IDirect3DSurface9* level = nullptr;
    // The cast requires a Direct3D 2D texture; the ASSERTs return early from this void helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(static_cast<CDirect3D2DTexture*>(texture)->GetTexture()->GetSurfaceLevel(0, &level), D3D_OK);
    // Null rectangles stretch the whole level over the whole back buffer; point filtering keeps a
    // uniformly cleared texture's colour exact, with no blending.
    ASSERT_EQ(d->StretchRect(level, nullptr, CDisplay::GetRenderTarget(0)->GetSurface(), nullptr, D3DTEXF_POINT),
              D3D_OK);
    // GetSurfaceLevel added a reference to the level surface; this gives it back.
    level->Release();
    CDisplay::Present();
  }
  void Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // The event is addressed to the SDL window behind the display's handle, and pumping right
    // after pushing it makes the focus change take effect before Focus returns.
    e.window.windowID = SDL_GetWindowID(win32::GetSdlWindow(CDisplay::GetWindowHandle()));
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    CDisplay::GetWindow()->PumpMessages();
  }
};

TEST_F(DisplayTest, CreateSetsUpTheWindowDeviceViewportAndImmediateBuffer) {
  ASSERT_NE(CDisplay::GetD3DDevice(), nullptr);
  ASSERT_NE(CDisplay::GetWindowHandle(), nullptr);
  EXPECT_EQ(CDisplay::GetSettings()->width, 64u);
  EXPECT_EQ(CDisplay::GetSettings()->height, 48u);
  // The viewport spans the whole 64x48 back buffer, columns 0..63 and rows 0..47.
  EXPECT_EQ(GetViewport(), CRectangle(0, 47, 63, 0));
  EXPECT_EQ(GetRenderStateDevice(), CDisplay::GetDevice());
  // Every texture stage reads its own texture coordinate set: stage n uses index n.
  for (int stage = 0; stage < kTextureStageCount; ++stage)
    EXPECT_EQ(GetRenderStateStacks().stages[stage].Get().texCoordIndex, stage);

  CVertexBuffer* immediate = GetImmediateVertexBuffer();
  ASSERT_NE(immediate, nullptr);
  EXPECT_EQ(immediate->GetType(), CDirect3DDynamicVertexBuffer::s_type);
  EXPECT_EQ(immediate->m_vertexCount, 32u);
  EXPECT_EQ(immediate->m_stride, 36u);

  // The back buffer is the window's size and was cleared to black.
  CDirect3DSurface* target = CDisplay::GetRenderTarget(0);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->width, 64);
  EXPECT_EQ(target->height, 48);
  CDisplay::Present();
  UINT w = 0, h = 0;
  std::vector<uint32_t> frame = Frame(&w, &h);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);
  // ASSERT stops at the first non-black pixel instead of reporting up to 3072 failures.
  for (uint32_t p : frame) ASSERT_EQ(p, 0u);

  // Drawn once, the buffer is the geometry's stream 0; releasing it leaves
  // no level of the geometry kind pointing at it.
  Begin(kPrimitivePoints);
  Vertex(0, 0, 0.5f);
  End();
  // After one immediate-mode draw the shared buffer sits in stream 0, the binding the release must
  // clear.
  ASSERT_EQ(GetRenderStateStacks().geometry.Get().streams[0], immediate);
  CDisplay::ReleaseImmediateVertexBuffer();
  EXPECT_EQ(GetImmediateVertexBuffer(), nullptr);
  EXPECT_EQ(GetRenderStateStacks().geometry.Get().streams[0], nullptr);
  SetPrimitive(kPrimitivePoints, 1);
  ApplyRenderState();  // reads stream 0's format: must not reach the freed buffer
  Begin(kPrimitivePoints);  // without a buffer immediate mode draws nothing
  Vertex(0, 0, 0);
  End();
}

TEST_F(DisplayTest, ClearViewportClearsOnlyTheBuffersItsFlagsName) {
  // Flag 1 clears colour; 6 (depth 2 plus stencil 4) must leave the red in place.
  CDisplay::ClearViewport(1, CColor32(0xFF0000), 1.0f, 0);
  CDisplay::Present();
  EXPECT_EQ(FramePixel(), 0xFF0000u);
  CDisplay::ClearViewport(6, CColor32(0x00FF00), 1.0f, 0);  // depth and stencil only
  CDisplay::Present();
  EXPECT_EQ(FramePixel(), 0xFF0000u);
  CDisplay::ClearViewport(8, CColor32(0x0000FF), 1.0f, 0);  // bit 3 is the colour too
  CDisplay::Present();
  EXPECT_EQ(FramePixel(), 0x0000FFu);

  // A smaller viewport limits the clear.
  SetViewport(CRectangle(0, 0, 0, 0));
  // With a one-pixel viewport at (0, 0) only frame[0] turns white; every other pixel keeps the
  // blue of the previous clear.
  CDisplay::ClearViewport(1, CColor32(0xFFFFFF), 1.0f, 0);
  CDisplay::Present();
  std::vector<uint32_t> frame = Frame();
  // Size is checked first so the indexing below stays within the 64*48 pixels.
  ASSERT_EQ(frame.size(), 64u * 48u);
  EXPECT_EQ(frame[0], 0xFFFFFFu);
  EXPECT_EQ(frame[1], 0x0000FFu);
  // 64*47 + 63 = 3071, the bottom-right pixel, outside the one-pixel viewport.
  EXPECT_EQ(frame[64 * 47 + 63], 0x0000FFu);
}

TEST_F(DisplayTest, ThePaintMessagePresentsTheFrame) {
  CDisplay::ClearViewport(1, CColor32(0x123456), 1.0f, 0);
  // No Present is called: the colour can reach the presented frame only through the window's
  // handling of WM_PAINT, which SendMessageA runs before returning.
  SendMessageA(CDisplay::GetWindowHandle(), WM_PAINT, 0, 0);
  EXPECT_EQ(FramePixel(), 0x123456u);
}

TEST_F(DisplayTest, DeactivationReleasesAndReactivationRestoresDeviceResources) {
  // The display is made active before the buffer is created, so the buffer starts with its device
  // buffer allocated.
  Focus(true);
  ASSERT_TRUE(CDisplay::IsActive());
  // The extra reference keeps the buffer alive across deactivation; it is dropped at the end.
  auto* buffer = static_cast<CDirect3DDynamicVertexBuffer*>(
      AddReference(CDisplay::CreateVertexBuffer(8, CVertexFormat(CVertexFormat::kVertex, 0), CVertexBuffer::kDynamic)));
  ASSERT_NE(buffer->GetRingBuffer(0)->GetBuffer(), nullptr);
  SetCullMode(0);
  ApplyRenderState();
  // Raster state is applied before losing focus so the test can see it marked unapplied after
  // reactivation.
  ASSERT_TRUE(GetRenderStateStacks().raster.IsApplied());

  Focus(false);
  EXPECT_FALSE(CDisplay::IsActive());
  // Losing focus frees the ring buffer's device buffer; regaining it allocates a new one.
  EXPECT_EQ(buffer->GetRingBuffer(0)->GetBuffer(), nullptr);
  Focus(true);
  EXPECT_TRUE(CDisplay::IsActive());
  EXPECT_NE(buffer->GetRingBuffer(0)->GetBuffer(), nullptr);
  // What the device held before is sent again at the next draw.
  EXPECT_FALSE(GetRenderStateStacks().raster.IsApplied());
  ReleaseReference(buffer);
}

TEST_F(DisplayTest, AFullScreenDeviceLostWhileInactiveIsResetOnReactivation) {
  CDisplay::ChangeSettings(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, kD24S8, CDisplaySettings::kFullScreen));
  Focus(true);
  auto* buffer = static_cast<CDirect3DDynamicVertexBuffer*>(
      AddReference(CDisplay::CreateVertexBuffer(8, CVertexFormat(CVertexFormat::kVertex, 0), CVertexBuffer::kDynamic)));
  Focus(false);
  // The device is made lost only after focus is gone, so the reset must happen when focus comes
  // back.
  ASSERT_TRUE(d3d9::MakeDeviceLost(CDisplay::GetD3DDevice()));
  Focus(true);
  EXPECT_EQ(CDisplay::GetD3DDevice()->TestCooperativeLevel(), D3D_OK) << "the window reset the device";
  EXPECT_NE(buffer->GetRingBuffer(0)->GetBuffer(), nullptr);
  // A clear and present after the reset show the device draws again.
  CDisplay::ClearViewport(1, CColor32(0x00FF00), 1.0f, 0);
  CDisplay::Present();
  EXPECT_EQ(FramePixel(), 0x00FF00u);
  ReleaseReference(buffer);
}

TEST_F(DisplayTest, RenderTargetsBindTextureSurfacesAndComeBack) {
  CDirect3DSurface* backBuffer = CDisplay::GetRenderTarget(0);
  CDirect3DSurface* autoDepth = CDisplay::GetDepthStencil();
  ASSERT_NE(backBuffer->GetSurface(), nullptr);
  C2DTexture* texture =
      AddReference(CDisplay::Create2DTexture(16, 16, CPixelFormat::X8R8G8B8, 1, CTexture::kRenderTarget, nullptr));

  CRenderTargetBinding binding;
  binding.targets[0].texture = texture;
  CDisplay::SetRenderTargets(binding);
  CDirect3DSurface* bound = CDisplay::GetRenderTarget(0);
  ASSERT_NE(bound, backBuffer);
  EXPECT_EQ(bound->width, 16);
  // The binding names no depth-stencil, so the automatic one stays bound.
  EXPECT_EQ(CDisplay::GetDepthStencil(), autoDepth);
  // A 16x16 viewport makes the green clear cover the whole texture.
  SetViewport(CRectangle(0, 15, 15, 0));
  CDisplay::ClearViewport(1, CColor32(0x00FF00), 1.0f, 0);

  CDisplay::SetRenderTargets(CRenderTargetBinding{});
  EXPECT_EQ(CDisplay::GetRenderTarget(0), backBuffer);
  SetViewport(CRectangle(0, 47, 63, 0));
  // The back buffer is cleared blue first, so a green frame can only come from the texture's
  // contents.
  CDisplay::ClearViewport(1, CColor32(0x0000FF), 1.0f, 0);
  ASSERT_NO_FATAL_FAILURE(ShowTexture(texture));
  EXPECT_EQ(FramePixel(), 0x00FF00u) << "the texture kept what was drawn into it";

  // A texture of another kind as depth-stencil binds none.
  binding = CRenderTargetBinding{};
  CCubeTexture* cube = AddReference(CDisplay::CreateCubeTexture(16, CPixelFormat::X8R8G8B8, 1, 0));
  binding.depthStencil = cube;
  CDisplay::SetRenderTargets(binding);
  EXPECT_EQ(CDisplay::GetDepthStencil(), autoDepth);
  // The default binding is restored before the cube is released, so no target refers to it.
  CDisplay::SetRenderTargets(CRenderTargetBinding{});
  ReleaseReference(cube);
  ReleaseReference(texture);
}

TEST_F(DisplayTest, CopyFrameBufferAndCopyTexture) {
  C2DTexture* copy =
      AddReference(CDisplay::Create2DTexture(64, 48, CPixelFormat::X8R8G8B8, 1, CTexture::kRenderTarget, nullptr));
  C2DTexture* second =
      AddReference(CDisplay::Create2DTexture(64, 48, CPixelFormat::X8R8G8B8, 1, CTexture::kRenderTarget, nullptr));
  CDisplay::ClearViewport(1, CColor32(0xABCDEF), 1.0f, 0);
  // The back buffer goes into copy, copy into second, then the back buffer is blackened, so
  // 0xABCDEF can reach the frame only through second.
  CDisplay::CopyFrameBuffer(copy);
  CDisplay::CopyTexture(copy, second);
  CDisplay::ClearViewport(1, CColor32(0), 1.0f, 0);
  ASSERT_NO_FATAL_FAILURE(ShowTexture(second));
  EXPECT_EQ(FramePixel(), 0xABCDEFu);

  // A texture without a device texture cannot be copied into.
  CDirect3D2DTexture empty;
  try {
    CDisplay::CopyFrameBuffer(&empty);
    FAIL() << "no exception";
  } catch (const Halvane::CDirectXException& e) {
    // The exception message names the throwing function.
    EXPECT_NE(std::string(e.what()).find("CDisplay::CopyFrameBuffer"), std::string::npos);
  }
  EXPECT_THROW(CDisplay::CopyTexture(copy, &empty), Halvane::CDirectXException);
  ReleaseReference(second);
  ReleaseReference(copy);
}

TEST_F(DisplayTest, FactoriesCreateTheDirect3DClasses) {
  // Usage 0x100 yields the dynamic buffer class and 0 the static one.
  CVertexBuffer* dynamic = AddReference(CDisplay::CreateVertexBuffer(4, CVertexFormat(1, 0), 0x100));
  CVertexBuffer* fixed = AddReference(CDisplay::CreateVertexBuffer(4, CVertexFormat(1, 0), 0));
  EXPECT_EQ(dynamic->GetType(), CDirect3DDynamicVertexBuffer::s_type);
  EXPECT_EQ(fixed->GetType(), CDirect3DStaticVertexBuffer::s_type);
  CIndexBuffer* indices = AddReference(CDisplay::CreateIndexBuffer(6, 0));
  EXPECT_EQ(indices->GetType(), CDirect3DIndexBuffer::s_type);
  CPalette* palette = AddReference(CDisplay::CreatePalette(256, CPixelFormat::X8R8G8B8));
  EXPECT_EQ(palette->GetType(), CDirect3DPalette::s_type);
  C2DTexture* paletted = AddReference(CDisplay::Create2DTexture(8, 8, CPixelFormat::P8, 1, 0, palette));
  // The paletted texture uses the slot of the palette it was created with.
  EXPECT_EQ(static_cast<CDirect3D2DTexture*>(paletted)->GetPaletteSlot(),
            static_cast<CDirect3DPalette*>(palette)->GetSlot());
  C3DTexture* volume = AddReference(CDisplay::Create3DTexture(4, 4, 4, CPixelFormat::A8R8G8B8, 1, 0));
  EXPECT_EQ(volume->GetType(), CDirect3D3DTexture::s_type);
  CCubeTexture* cube = AddReference(CDisplay::CreateCubeTexture(8, CPixelFormat::A8R8G8B8, 1, 0));
  EXPECT_EQ(cube->GetType(), CDirect3DCubeTexture::s_type);
  // The surface is not reference counted here; it is freed with delete below.
  CDirect3DSurface* surface = CDisplay::CreateSurface(5, 7, CPixelFormat::X8R8G8B8, true);
  EXPECT_EQ(surface->width, 5);
  EXPECT_EQ(surface->height, 7);
  CVertexShader* vs = AddReference(CDisplay::CreateVertexShader(1, 2, 3, 4));
  EXPECT_EQ(vs->GetType(), CDirect3DVertexShader::s_type);
  // The fourth argument to CreateVertexShader ends up in m_values[3].
  EXPECT_EQ(vs->m_values[3], 4u);
  CPixelShader* ps = AddReference(CDisplay::CreatePixelShader());
  EXPECT_EQ(ps->GetType(), CDirect3DPixelShader::s_type);
  CEffect* effect = AddReference(CDisplay::CreateEffect());
  EXPECT_EQ(effect->GetType(), CDirect3DEffect::s_type);
  EXPECT_EQ(CDisplay::GetProjectionFlags(), 8u);
  EXPECT_GT(CDisplay::GetAvailableTextureMemory(), 0u);
  EXPECT_EQ(CDisplay::BeginScene(), D3D_OK);
  EXPECT_EQ(CDisplay::EndScene(), D3D_OK);

  // References are dropped in reverse order of creation, the paletted texture before its palette.
  for (CReferenceCountedObject* o : std::vector<CReferenceCountedObject*>{
           effect, ps, vs, cube, volume, paletted, palette, indices, fixed, dynamic})
    ReleaseReference(o);
  delete surface;
}

TEST_F(DisplayTest, ImmediateModeDrawsThroughTheDepthTestOfTheClear) {
  // Identity transforms: positions are clip coordinates.
  SetCullMode(0);
  // The triangle (-1,-1), (-1,3), (3,-1) contains the whole clip square: its long edge x + y = 2
  // touches only the corner (1,1), so every pixel is covered.
  auto drawCover = [](uint32_t colour) {
    Begin(kPrimitiveTriangles);
    Color(CColor32(colour));
    Vertex(-1, -1, 0.5f);
    Vertex(-1, 3, 0.5f);
    Vertex(3, -1, 0.5f);
    End();
  };
  // Flags 3 clear colour and depth, the depth to 0.25, and the depth test then rejects the cover
  // drawn at depth 0.5, leaving the blue.
  CDisplay::ClearViewport(3, CColor32(0x000080), 0.25f, 0);
  drawCover(0xFF00FF00);
  CDisplay::Present();
  EXPECT_EQ(FramePixel(), 0x000080u) << "nearer than the cleared depth: hidden";

  // Flag 2 resets only depth, to 1.0, so the cover now passes the depth test.
  CDisplay::ClearViewport(2, CColor32(0), 1.0f, 0);
  drawCover(0xFF00FF00);
  CDisplay::Present();
  EXPECT_EQ(FramePixel(), 0x00FF00u);

  // The constant colour replaces the vertex colours while the override is on.
  PushRenderState(false);
  SetColorOverride(true);
  SetConstantColor(CColor(1, 0, 0, 1));
  CDisplay::ClearViewport(2, CColor32(0), 1.0f, 0);
  drawCover(0xFF00FF00);
  PopRenderState();
  CDisplay::Present();
  EXPECT_EQ(FramePixel(), 0xFF0000u);
}

TEST(DisplayFormats, SupportedFormatFallbacks) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {{"b5g6r5", "r5g6b5"},   {"d24s8", "d24s8"},     {"p1", "p8"},        {"p16", "a8r8g8b8"},
               {"x1b5g5r5", "x1r5g5b5"}, {"r4g4b4", "a4r4g4b4"}, {"a8b3g3r2", "a4r4g4b4"}, {"r5g5b5a1", "a1r5g5b5"},
               {"b8g8r8x8", "x8r8g8b8"}, {"b8g8r8a8", "a8r8g8b8"}, {"x8d24", "d24x8"},  {"z24", "z24x8"},
               {"jpeg8", "l8"},         {"jpeg24", "a8r8g8b8"},  {"x8r8g8b8", "x8r8g8b8"}, {"dxt1", "dxt1"}};
  // Formats the device supports map to themselves; the others map to the listed fallback.
  for (const auto& c : cases)
    EXPECT_EQ(CDisplay::GetSupportedFormat(CPixelFormat(c.from)), CPixelFormat(c.to)) << c.from;
  // An id outside the known formats comes back unchanged.
  EXPECT_EQ(CDisplay::GetSupportedFormat(CPixelFormat(500)), CPixelFormat(500));
}

TEST_F(DisplayTest, ChangeSettingsResizesAndRestoresTheResources) {
  auto* buffer = static_cast<CDirect3DDynamicVertexBuffer*>(
      AddReference(CDisplay::CreateVertexBuffer(8, CVertexFormat(CVertexFormat::kVertex, 0), CVertexBuffer::kDynamic)));
  CVertexBuffer* immediate = GetImmediateVertexBuffer();
  SetCullMode(0);
  ApplyRenderState();

  CDisplaySettings bigger(80, 60, CPixelFormat::X8R8G8B8, kD24S8, 0);
  // The enlarged settings stay windowed (flags 0); only the size changes.
  CDisplay::ChangeSettings(bigger);
  EXPECT_EQ(*CDisplay::GetSettings(), bigger);
  EXPECT_EQ(CDisplay::GetRenderTarget(0)->width, 80);
  EXPECT_EQ(CDisplay::GetRenderTarget(0)->height, 60);
  EXPECT_NE(buffer->GetRingBuffer(0)->GetBuffer(), nullptr);
  EXPECT_EQ(GetImmediateVertexBuffer(), immediate) << "the immediate buffer is kept";
  EXPECT_EQ(GetViewport(), CRectangle(0, 47, 63, 0)) << "the viewport is left to the caller";
  EXPECT_FALSE(GetRenderStateStacks().raster.IsApplied());

  // The same record again changes nothing.
  CDisplay::ChangeSettings(*CDisplay::GetSettings());
  EXPECT_EQ(*CDisplay::GetSettings(), bigger);

  // The viewport is widened by hand to 80x60 so the clear reaches frame.back(), pixel 80*60 - 1 =
  // 4799.
  SetViewport(CRectangle(0, 59, 79, 0));
  CDisplay::ClearViewport(1, CColor32(0x808080), 1.0f, 0);
  CDisplay::Present();
  UINT w = 0, h = 0;
  std::vector<uint32_t> frame = Frame(&w, &h);
  EXPECT_EQ(w, 80u);
  EXPECT_EQ(h, 60u);
  EXPECT_EQ(frame.back(), 0x808080u);
  ReleaseReference(buffer);
}

}  // namespace
