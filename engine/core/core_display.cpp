// The core's display set-up: the configuration turned into a display mode,
// the display created once and reconfigured later, the back-buffer and depth
// surfaces attached, the default transforms, and the display window
// subclassed with the core's procedure.
#include "engine/base/application.h"
#include "engine/core/core.h"
#include "engine/base/log.h"
#include "engine/base/window.h"
#include "engine/math3d/matrix.h"
#include "engine/render/display.h"
#include "engine/render/dx_error.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"

namespace {
// OR-ed into the window's current style when it is subclassed, so the style bits already set are
// kept.
constexpr DWORD kSystemMenuStyle = 0x80000;
// Resource id of the icon loaded once from the application instance and set as both the large and
// the small class icon.
constexpr uintptr_t kApplicationIcon = 101;

// Only the exact text "1" counts as on; any other value, "true" and "01" included, reads as off.
bool OptionIsOne(const CCore& core, const char* key) {
  std::string value;
  core.GetOption(key, value);
  return value == "1";
}
}  // namespace

// Only the immediate-mode vertex buffer is released here; InitDisplay attaches the back-buffer and
// depth surfaces again.
void CCore::ReleaseDisplayObjects() { CDisplay::ReleaseImmediateVertexBuffer(); }

bool CCore::InitDisplay() {
  // Held at 0 during set-up, so the frame step skips frames unless background run is on; it is set
  // to 1 only after the window steps.
  m_bActive = 0;

  std::string resolution;
  GetOption("bScreenResolution", resolution);
  // Any value other than "1" to "3", an empty one included, falls back to 640×480 and clears the
  // flag. "2", for example, gives 1024×768 with the flag set.
  m_bNonDefaultResolution = 1;
  if (resolution == "1") {
    m_screenWidth = 800;
    m_screenHeight = 600;
  } else if (resolution == "2") {
    m_screenWidth = 1024;
    m_screenHeight = 768;
  } else if (resolution == "3") {
    m_screenWidth = 1280;
    m_screenHeight = 960;
  } else {
    m_screenWidth = 640;
    m_screenHeight = 480;
    m_bNonDefaultResolution = 0;
  }
  m_bUseHardware = OptionIsOne(*this, "bUseHardware") ? 1 : 0;
  m_bSoftBilinear = OptionIsOne(*this, "bSoftBilinear") ? 1 : 0;
  m_b32BitsSprites = OptionIsOne(*this, "bUse32BitsSprites") ? 1 : 0;
  // A 32-bit screen uses X8R8G8B8; any other setting uses R5G6B5.
  m_screenFormat = OptionIsOne(*this, "bUse32BitsScreen") ? CPixelFormat::X8R8G8B8 : CPixelFormat::R5G6B5;

  CDisplaySettings settings(m_screenWidth, m_screenHeight, m_screenFormat.GetId(), CPixelFormat("d24s8").GetId(),
                            m_bFullScreen ? uint32_t{CDisplaySettings::kFullScreen} : 0u);
  settings.intervalMode = 1;
  try {
    // The flag is set only after Create returns without throwing, so a failed creation is tried
    // again on the next call instead of a settings change.
    if (!m_bDisplayCreated) {
      CDisplay::Create(settings);
      m_bDisplayCreated = 1;
    } else {
      CDisplay::ChangeSettings(settings);
    }
    // Attached again after every create or change, so the surfaces follow the device's current
    // buffers. An exception skips both.
    m_backBufferSurface.AttachSurface(CDisplay::GetRenderTarget(0));
    m_depthSurface.AttachSurface(CDisplay::GetDepthStencil());
  } catch (const Halvane::CException& error) {
    // Failure is only logged; the method goes on and still returns true.
    LogMessage("Error opening window: %s", error.what());
  }

  // Without a device (its creation failed above) there is nothing to set up
  // on it; the window steps still run for whatever window exists.
  const bool hasDevice = CDisplay::GetD3DDevice() != nullptr;
  if (hasDevice) {
    const CDisplaySettings* current = CDisplay::GetSettings();
    // A settings change resets the device but leaves the viewport kept for
    // it at the old size: the frame covers the whole new back buffer.
    SetViewport(CRectangle(0, int32_t(current->height) - 1, int32_t(current->width) - 1, 0));
    // Orthographic over 0 to width and 0 to height of the current settings, for example 0 to 800
    // by 0 to 600.
    const CMatrix projection(0.0f, 0.0f, float(current->width), float(current->height), 0.0f, 1.0f,
                             CDisplay::GetProjectionFlags() + kProjectionOrthographic);
    SetMatrix(kMatrixProjection, projection);
    SetMatrix(kMatrixView, CMatrix());
    SetMatrix(kMatrixWorld, CMatrix());
  }

  m_hWnd = CDisplay::GetWindowHandle();
  m_hInstance = GetAppInstance();

  // The previous procedure is stored once, so later calls find it set and never wrap the core's
  // procedure around itself.
  if (!m_previousWindowProc && m_hWnd) {
    m_previousWindowProc = reinterpret_cast<WNDPROC>(GetWindowLongA(m_hWnd, GWL_WNDPROC));
    SetWindowLongA(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CoreWindowProc));
    SetWindowLongA(m_hWnd, GWL_STYLE, GetWindowLongA(m_hWnd, GWL_STYLE) | LONG_PTR(kSystemMenuStyle));
    // Only a windowed display sets the arrow as the class cursor; full screen hides the cursor
    // further down.
    if (!m_bFullScreen)
      SetClassLongA(m_hWnd, GCL_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorA(nullptr, IDC_ARROW)));
    // The icon is loaded the first time only and is then kept in m_hIcon.
    if (!m_hIcon) {
      m_hIcon = LoadIconA(m_hInstance, MAKEINTRESOURCEA(kApplicationIcon));
      SetClassLongA(m_hWnd, GCL_HICON, reinterpret_cast<LONG_PTR>(m_hIcon));
      SetClassLongA(m_hWnd, GCL_HICONSM, reinterpret_cast<LONG_PTR>(m_hIcon));
    }
  }

  if (m_bFullScreen) ShowCursor(FALSE);
  if (hasDevice) CDisplay::ClearViewport(3, CColor32(0u), 1.0f, 0);
  m_bActive = 1;

  // A windowed display writes back the depth actually in use; depths other than 15, 16 or 32 leave
  // the option untouched.
  if (!m_bFullScreen) {
    const uint32_t bits = m_screenFormat.GetBitsPerPixel();
    if (bits == 32)
      SetOption("bUse32BitsScreen", "1");
    else if (bits == 15 || bits == 16)
      SetOption("bUse32BitsScreen", "0");
  }

  // Hardware rendering works in A8R8G8B8 whatever the screen depth, software in the screen format;
  // the second surface always matches the work surface.
  m_workSurfaceFormat = m_bUseHardware ? CPixelFormat(CPixelFormat::A8R8G8B8) : m_screenFormat;
  m_secondSurfaceFormat = m_workSurfaceFormat;
  return true;
}

// The colour is unpacked as ARGB: 0x80FF8000 gives red 1.0, green 128/255, blue 0 and alpha
// 128/255. The render state is pushed and popped around the fan, so the caller's state comes back
// unchanged.
void DrawFilledRect(Halvane::CSurface*, const CRectangle& rectangle, uint32_t colour) {
  PushRenderState(false);
  SetCullMode(0);
  SetDepthTest(0);
  SetColorOverride(true);
  SetConstantColor(CColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                          float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f));
  SetBlend(true);
  SetBlendFunc(7, 0, 9);
  Begin(kPrimitiveTriangleFan);
  Vertex(float(rectangle.left), float(rectangle.top), 0.0f);
  Vertex(float(rectangle.right), float(rectangle.top), 0.0f);
  Vertex(float(rectangle.right), float(rectangle.bottom), 0.0f);
  Vertex(float(rectangle.left), float(rectangle.bottom), 0.0f);
  End();
  PopRenderState();
}
