// The device: states, frame calls, render targets, copies and presentation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/d3d9/internal.h"
#include "platform/win32/durable_file.h"
#include "platform/win32/harness.h"

namespace d3d9 {

// Fills the caller's structure for GetDeviceCaps, which checks only that the pointer is non-null.
void FillDeviceCaps(D3DCAPS9* caps);

namespace {

// The GL context that MakeCurrent last made current. MakeCurrent skips the SDL call while this
// still matches. The destructor clears it when it deletes that context, so the next MakeCurrent
// does not skip.
SDL_GLContext g_current = nullptr;
// The devices by the window they present into; main thread only.
std::unordered_map<HWND, Device*> g_windows;

// Zeroes all sixteen entries and then sets the diagonal to 1. It is the starting value for the
// view, projection, texture and world matrices.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

// Stands in for a palette wherever none is set, and is handed to DecodeRow for formats that have
// no palette.
const PALETTEENTRY kZeroPalette[256] = {};

// Draws one triangle that covers the screen, with no vertex data. Vertex ids 0, 1 and 2 give p =
// (0,0), (2,0) and (0,2), so the clip positions are (-1,-1), (3,-1) and (-1,3). The visible square
// gets p from 0 to 1, and vUv flips y there.
const char* const kPresentVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  vUv = vec2(p.x, 1.0 - p.y);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
// The back buffer's row 0 is its top, so presentation flips once. The gamma
// table applies in full screen only, by a program of its own: the software
// renderer runs both sides of a branch on a uniform, so one program that
// tests the table's use would pay its three look-ups on every pixel of
// every frame.
const char* const kPresentFragment = R"(
in vec2 vUv;
uniform sampler2D uImage;
uniform sampler2D uGamma;
out vec4 oColor;
void main() {
  vec4 c = texture(uImage, vec2(vUv.x * 0.5, vUv.y * 0.5));
#ifdef GAMMA
  c.r = texture(uGamma, vec2((c.r * 255.0 + 0.5) / 256.0, 0.5)).r;
  c.g = texture(uGamma, vec2((c.g * 255.0 + 0.5) / 256.0, 0.5)).g;
  c.b = texture(uGamma, vec2((c.b * 255.0 + 0.5) / 256.0, 0.5)).b;
#endif
  oColor = vec4(c.rgb, 1.0);
}
)";

// On a failed compile, prints the info log and the source to stderr, deletes the shader and
// returns 0. Callers test for 0.
GLuint Compile(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d9: shader compilation failed: %s\n%s\n", log, text);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Compiles both stages. If either fails, it deletes the one that did compile and returns 0. The
// shaders are deleted right after linking, because the program holds what it needs. A failed link
// also deletes the program and returns 0.
GLuint Link(const std::string& vs, const std::string& fs) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d9: program link failed: %s\n", log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace

// ---- Life cycle ---------------------------------------------------------------

Device::Device(IDirect3D9* d3d, SDL_Window* window, SDL_GLContext context, HWND hwnd,
               DWORD behaviour)
    : d3d_(d3d), window_(window), context_(context), hwnd_(hwnd), behaviour_(behaviour) {
  // Holds the IDirect3D9 alive for the device's lifetime; the destructor releases it.
  d3d_->AddRef();
  // Registers the device for ReadWindowFrame. A later device on the same window replaces this
  // entry, which is why the destructor erases it only while it still points here.
  g_windows[hwnd_] = this;
  // This is only the starting mode; SetSoftwareVertexProcessing can change it later.
  software_vp_ = (behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
  // Every GL call below needs this context current.
  MakeCurrent();
  // Direct3D clips z from 0 to w; GL does the same with clip control (4.5 or
  // its extension), else the generated programs remap z.
  GLint major = 0, minor = 0, extensions = 0;
  // GL 4.5 or later has clip control built in. Otherwise the extension list is scanned, stopping
  // at the first match.
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  bool clip_control = major > 4 || (major == 4 && minor >= 5);
  for (GLint i = 0; i < extensions && !clip_control; ++i) {
    const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    clip_control = name && std::strcmp(name, "GL_ARB_clip_control") == 0;
  }
  if (clip_control) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  // The environment variable forces the z remap even when clip control exists. The next line then
  // puts GL back to its own −1 to 1 depth, so GL and the remapping programs agree.
  depth_remap_ = !clip_control || std::getenv("ORVEX_D3D9_NO_CLIP_CONTROL") != nullptr;
  if (depth_remap_ && clip_control) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex
  // Lets the generated vertex programs set the point size.
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Every read-back is 4 bytes per pixel, so rows are never padded.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGenVertexArrays(1, &vao_);
  glGenFramebuffers(1, &draw_fbo_);
  glGenFramebuffers(1, &read_fbo_);
  // One sampler object for each of the eight texture stages.
  glGenSamplers(8, samplers_);
  // Both presentation programs come from one source. The GAMMA variant defines the symbol first;
  // #version must stay the first line, so it is prefixed to both. The gamma look-ups use
  // (c·255+0.5)/256, the centre of table entry c·255; for example, c = 1 gives 255.5/256, the
  // centre of the last entry.
  present_program_ = Link(kPresentVertex, std::string("#version 330 core\n") + kPresentFragment);
  gamma_program_ = Link(kPresentVertex, std::string("#version 330 core\n#define GAMMA\n") + kPresentFragment);
  // The sampler uniforms are fixed once: the image on unit 0 and the gamma table on unit 1.
  // Present binds its textures to those units.
  for (GLuint p : {present_program_, gamma_program_}) {
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uImage"), 0);
    glUniform1i(glGetUniformLocation(p, "uGamma"), 1);
  }
  glUseProgram(0);
  // A 256×1 table, one texel for each 8-bit input level. Nearest filtering and a single level make
  // each look-up return exactly one entry.
  glGenTextures(1, &gamma_tex_);
  glBindTexture(GL_TEXTURE_2D, gamma_tex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Identity ramp: i·257 spreads 0..255 over 0..65535 (255·257 = 65535). SetGammaRamp keeps the
  // high byte, which turns it back into i.
  for (int i = 0; i < 256; ++i) gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = WORD(i * 257);
}

// Makes this context current first, so every deletion below reaches this device's GL objects.
Device::~Device() {
  MakeCurrent();
  // screenshot_due_ is set by Present when a frame limit had not yet been reached. The last frame
  // shown is then written as the device goes.
  if (const char* shot = std::getenv("ORVEX_SCREENSHOT"); shot && *shot && screenshot_due_)
    WriteScreenshot(shot);
  // resources_ is emptied before the loop, which walks a copy. The iteration stays valid whatever
  // OnDeviceGone does to the set.
  std::vector<Tracked*> all(resources_.begin(), resources_.end());
  resources_.clear();
  for (Tracked* r : all) r->OnDeviceGone();
  // Drops the device's own references to the back buffer and the automatic depth surface.
  ReleaseImplicitSurfaces();
  for (auto& [key, p] : programs_) glDeleteProgram(p.id);
  glDeleteProgram(present_program_);
  glDeleteProgram(gamma_program_);
  glDeleteTextures(1, &gamma_tex_);
  if (presented_tex_) glDeleteTextures(1, &presented_tex_);
  glDeleteSamplers(8, samplers_);
  glDeleteFramebuffers(1, &draw_fbo_);
  glDeleteFramebuffers(1, &read_fbo_);
  glDeleteVertexArrays(1, &vao_);
  // The context is unbound from the window before it is deleted.
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(context_);
  if (g_current == context_) g_current = nullptr;
  // Erases the entry only while it still names this device, so it cannot remove a newer device on
  // the same window.
  if (auto it = g_windows.find(hwnd_); it != g_windows.end() && it->second == this)
    g_windows.erase(it);
  // Balances the AddRef in the constructor.
  d3d_->Release();
}

// Every context switch in this file goes through here or through the destructor, which keeps
// g_current accurate.
void Device::MakeCurrent() {
  if (g_current != context_) {
    SDL_GL_MakeCurrent(window_, context_);
    g_current = context_;
  }
}

// Drops r from the tracked set and clears every binding that points at r, or at a surface whose
// owner_ is r. After this, no later draw, clear or copy reaches the released object.
void Device::Untrack(Tracked* r) {
  resources_.erase(r);
  // GL may hand a deleted texture's name to the next one while the draw
  // framebuffer still holds the old object: attach again before drawing.
  attached_colour_ = attached_depth_ = ~0u;
  // Unbinds r from every texture stage it is set on.
  for (auto& t : textures_)
    if (t && static_cast<Tracked*>(t) == r) t = nullptr;
  if (stream_ && static_cast<Tracked*>(stream_) == r) stream_ = nullptr;
  if (indices_ && static_cast<Tracked*>(indices_) == r) indices_ = nullptr;
  // True for the surface itself, or for a surface whose owner_ is the released resource.
  auto owned_by = [r](Surface* s) {
    return s && (static_cast<Tracked*>(s) == r ||
                 (s->owner_ && static_cast<Tracked*>(s->owner_) == r));
  };
  // A released render target falls back to the back buffer, unless the back buffer is the one
  // going away; then there is no target, and Clear becomes a no-op.
  if (owned_by(render_target_))
    render_target_ = back_buffer_ && !owned_by(back_buffer_) ? back_buffer_ : nullptr;
  if (owned_by(depth_stencil_)) depth_stencil_ = nullptr;
}

// Zeroes each array, then sets only the entries whose starting value is not zero. z testing starts
// on only when the device was created with an automatic depth surface. The float states go in as
// their bit patterns.
static void SetDefaultStates(DWORD* rs, DWORD (*tss)[D3DTSS_COUNT], DWORD (*samp)[D3DSAMP_COUNT],
                             bool auto_depth) {
  std::fill(rs, rs + D3DRS_COUNT, 0);
  rs[D3DRS_ZENABLE] = auto_depth ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGSTART] = FloatBits(0.0f);
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] =
      D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
  // tss and samp must each have at least eight rows. Stage 0 multiplies the texture by the current
  // colour and passes texture alpha; later stages start disabled. Each stage reads the texture
  // coordinate set with its own index.
  for (int i = 0; i < 8; ++i) {
    std::fill(tss[i], tss[i] + D3DTSS_COUNT, 0);
    tss[i][D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    tss[i][D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    tss[i][D3DTSS_COLORARG1] = tss[i][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    tss[i][D3DTSS_COLORARG2] = tss[i][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    tss[i][D3DTSS_COLORARG0] = tss[i][D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    tss[i][D3DTSS_RESULTARG] = D3DTA_CURRENT;
    tss[i][D3DTSS_TEXCOORDINDEX] = DWORD(i);
    tss[i][D3DTSS_CONSTANT] = 0xFFFFFFFFu;
    std::fill(samp[i], samp[i] + D3DSAMP_COUNT, 0);
    samp[i][D3DSAMP_ADDRESSU] = samp[i][D3DSAMP_ADDRESSV] = samp[i][D3DSAMP_ADDRESSW] =
        D3DTADDRESS_WRAP;
    samp[i][D3DSAMP_MAGFILTER] = samp[i][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    samp[i][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    samp[i][D3DSAMP_MAXANISOTROPY] = 1;
  }
}

// In windowed mode, a zero width or height takes the window's size, with at least 1. For example,
// 0×0 in an 800×600 window becomes 800×600. The result is written into params_ so that Initialize
// can report it back.
HRESULT Device::CreateImplicitSurfaces() {
  UINT w = params_.BackBufferWidth, h = params_.BackBufferHeight;
  if (params_.Windowed && (w == 0 || h == 0)) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (w == 0) w = UINT(std::max(ww, 1));
    if (h == 0) h = UINT(std::max(wh, 1));
    params_.BackBufferWidth = w;
    params_.BackBufferHeight = h;
  }
  // An unknown format falls back to X8R8G8B8.
  if (params_.BackBufferFormat == D3DFMT_UNKNOWN) params_.BackBufferFormat = D3DFMT_X8R8G8B8;
  const FormatInfo* f = FindFormat(params_.BackBufferFormat);
  // The back buffer must be renderable and from 1 to 8192 on each side; otherwise nothing is
  // created.
  if (!f || !f->renderable || w == 0 || h == 0 || w > 8192 || h > 8192)
    return D3DERR_INVALIDCALL;
  const FormatInfo* df = nullptr;
  if (params_.EnableAutoDepthStencil) {
    df = FindFormat(params_.AutoDepthStencilFormat);
    // The automatic depth surface needs a format that FindFormat marks as depth.
    if (!df || !df->depth) return D3DERR_INVALIDCALL;
  }
  // The device holds these references until ReleaseImplicitSurfaces.
  back_buffer_ = new Surface(this, w, h, f, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 1, true);
  if (df)
    auto_depth_ =
        new Surface(this, w, h, df, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, 2, true);
  // Targets and viewport start at the new implicit surfaces, with the viewport covering the whole
  // back buffer.
  render_target_ = back_buffer_;
  depth_stencil_ = auto_depth_;
  viewport_ = {0, 0, w, h, 0.0f, 1.0f};
  // The presented frame; it trades places with the back buffer's texture,
  // so it is made the same way.
  if (presented_tex_) glDeleteTextures(1, &presented_tex_);
  presented_tex_ = NewSurfaceTexture(*f, w, h);
  // A zero size makes ReadPresented report nothing until the next Present.
  presented_w_ = presented_h_ = 0;
  // The back buffer holds its own texture again, so the next Present trades textures afresh.
  back_in_presented_ = false;
  return D3D_OK;
}

// The fields are cleared before the Release calls. If a release ends in Untrack, the device
// already binds nothing that is being freed.
void Device::ReleaseImplicitSurfaces() {
  Surface* bb = back_buffer_;
  Surface* ad = auto_depth_;
  back_buffer_ = auto_depth_ = nullptr;
  render_target_ = depth_stencil_ = nullptr;
  back_in_presented_ = false;
  if (bb) bb->Release();
  if (ad) ad->Release();
}

// Only a single back buffer and no multisampling are accepted. The chosen size and format are
// written back into the caller's structure. After that, every state, transform, light, material,
// binding and the FVF returns to its starting value, so a Reset also forgets them.
HRESULT Device::Initialize(D3DPRESENT_PARAMETERS* params) {
  if (params->BackBufferCount > 1 || params->MultiSampleType != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  params_ = *params;
  // Full screen covers the display and presentation scales the back buffer
  // to it; the window keeps its own size for the return to windowed mode.
  SDL_SetWindowFullscreen(window_, params_.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  HRESULT hr = CreateImplicitSurfaces();
  if (FAILED(hr)) return hr;
  params->BackBufferWidth = params_.BackBufferWidth;
  params->BackBufferHeight = params_.BackBufferHeight;
  params->BackBufferFormat = params_.BackBufferFormat;
  SDL_GL_SetSwapInterval(params_.PresentationInterval == D3DPRESENT_INTERVAL_ONE ? 1 : 0);
  SetDefaultStates(rs_, tss_, samp_, params_.EnableAutoDepthStencil);
  view_ = proj_ = Identity();
  for (auto& m : texm_) m = Identity();
  // World matrices start as 256 identities; SetTransform grows the list for higher indices.
  world_.assign(256, Identity());  // every matrix a byte index can name
  lights_.clear();
  material_ = {};
  std::memset(clip_plane_, 0, sizeof clip_plane_);
  for (auto& t : textures_) t = nullptr;
  stream_ = nullptr;
  indices_ = nullptr;
  fvf_ = 0;
  return D3D_OK;
}

// Frees the implicit surfaces and rebuilds everything through Initialize. On failure, the old
// parameters and surfaces are restored and the device stays lost, so TestCooperativeLevel reports
// D3DERR_DEVICENOTRESET and Present fails until a Reset succeeds.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  MakeCurrent();
  D3DPRESENT_PARAMETERS old = params_;
  ReleaseImplicitSurfaces();
  HRESULT hr = Initialize(params);
  if (FAILED(hr)) {
    // Keep a working device on the old parameters.
    params_ = old;
    ReleaseImplicitSurfaces();
    CreateImplicitSurfaces();
    lost_ = true;
    return hr;
  }
  // Default-pool resources the application kept come back empty.
  std::vector<Tracked*> all(resources_.begin(), resources_.end());
  for (Tracked* r : all) r->OnReset();
  lost_ = false;
  return D3D_OK;
}

// lost_ is set by a failed Reset and by MakeDeviceLost, and cleared only by a successful Reset.
HRESULT Device::TestCooperativeLevel() { return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK; }

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
  if (!d3d) return D3DERR_INVALIDCALL;
  // Adds a reference for the caller, who must release it.
  d3d_->AddRef();
  *d3d = d3d_;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  FillDeviceCaps(caps);
  return D3D_OK;
}

// Only swap chain 0 and back buffer 0 exist, and the buffer type is ignored. The output is nulled
// first, so every failure leaves it null.
HRESULT Device::GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE,
                              IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (swap_chain != 0 || index != 0 || !back_buffer_) return D3DERR_INVALIDCALL;
  back_buffer_->AddRef();
  *surface = back_buffer_;
  return D3D_OK;
}

HRESULT Device::GetRasterStatus(UINT, D3DRASTER_STATUS* status) {
  if (!status) return D3DERR_INVALIDCALL;
  status->InVBlank = TRUE;
  status->ScanLine = 0;
  return D3D_OK;
}

// Keeps the full ramp for GetGammaRamp and uploads the high bytes as the table that Present
// samples. The ramp counts as identity only when every channel maps i to i; for example, red[10] =
// 2570 gives 10. With an identity ramp, Present uses the plain program. The swap chain and flags
// are ignored.
void Device::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* ramp) {
  if (!ramp) return;
  gamma_ = *ramp;
  uint8_t lut[256 * 4];
  gamma_identity_ = true;
  for (int i = 0; i < 256; ++i) {
    lut[4 * i] = uint8_t(ramp->red[i] >> 8);
    lut[4 * i + 1] = uint8_t(ramp->green[i] >> 8);
    lut[4 * i + 2] = uint8_t(ramp->blue[i] >> 8);
    // The alpha byte fills out the RGBA texel; the shader reads only the colour channels.
    lut[4 * i + 3] = 255;
    gamma_identity_ &= lut[4 * i] == i && lut[4 * i + 1] == i && lut[4 * i + 2] == i;
  }
  // The upload needs this context current.
  MakeCurrent();
  glBindTexture(GL_TEXTURE_2D, gamma_tex_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, lut);
}

void Device::GetGammaRamp(UINT, D3DGAMMARAMP* ramp) {
  if (ramp) *ramp = gamma_;
}

// ---- Presentation -------------------------------------------------------------

void Device::ReadPixels(GLuint tex, GLenum target, GLint level, int x, int y, int w, int h,
                        uint32_t* out) {
  // Attaches the texture level to the read framebuffer, reads w×h pixels starting at (x, y), and
  // detaches it again. BGRA with the 8_8_8_8_REV type packs each uint32 as alpha, red, green, blue
  // from the high byte down, which is how EncodePng and the PPM writer unpack it.
  MakeCurrent();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, tex, level);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// The source and destination rectangles, the window override and the dirty region are all ignored.
// A lost device fails before anything is drawn.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
  if (lost_) return D3DERR_DEVICELOST;
  if (!back_buffer_) return D3DERR_INVALIDCALL;
  MakeCurrent();
  UINT w = back_buffer_->image().width, h = back_buffer_->image().height;
  // The presented picture is kept for read-back (window device contexts) by
  // trading textures with the back buffer, not by copying it. Untouched
  // since the last present, the back buffer still shows in presented_tex_.
  if (!back_in_presented_) {
    // After the trade, presented_tex_ holds the frame just drawn, and the back buffer's texture
    // holds an older one. RestoreBackBuffer copies presented_tex_ back when the old contents are
    // needed. A second Present with no drawing in between skips the trade, because presented_tex_
    // already shows that frame.
    std::swap(back_buffer_->tex_, presented_tex_);
    back_in_presented_ = true;
    attached_colour_ = ~0u;  // the back buffer's texture changed
  }
  presented_w_ = w;
  presented_h_ = h;

  // Draw to the window, scaled, flipped, through the gamma table in full screen.
  int dw = 0, dh = 0;
  // The drawable may be a different size from both the back buffer and the window. The viewport is
  // the whole drawable, so the picture is stretched to fill it.
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, dw, dh);
  // Turns off the states a draw may have left on, so that the presentation triangle writes every
  // pixel as sampled.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_CLIP_DISTANCE0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const bool gamma = !params_.Windowed && !gamma_identity_;
  glUseProgram(gamma ? gamma_program_ : present_program_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, presented_tex_);
  // Sampler 0 is unbound so that the texture's own nearest or linear settings apply, not a stage's
  // sampler.
  glBindSampler(0, 0);
  if (gamma) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gamma_tex_);
    glBindSampler(1, 0);
  }
  glBindVertexArray(vao_);
  // The triangle is built from gl_VertexID alone, so no attribute array may stay enabled.
  for (int i = 0; i < 16; ++i) glDisableVertexAttribArray(GLuint(i));
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Leaves unit 0 active, as later texture binds may expect.
  glActiveTexture(GL_TEXTURE0);
  SDL_GL_SwapWindow(window_);

  // The last presented frame is kept: with a frame limit, the limit's own
  // frame, and the last one as the device goes when the run ends earlier
  // (reading back and writing a whole screen is not paid on every frame);
  // else every frame.
  if (const char* shot = std::getenv("ORVEX_SCREENSHOT"); shot && *shot) {
    // next is the number of this frame, because OnFramePresented counts it only afterwards. With a
    // limit of 100, frames 1 to 99 just mark a shot as due, and frame 100 writes it. A limit of 0
    // writes every frame.
    const uint64_t limit = win32::GetFrameLimit(), next = win32::GetPresentedFrameCount() + 1;
    screenshot_due_ = limit != 0 && next < limit;
    if (!screenshot_due_) WriteScreenshot(shot);
  }
  // A shot requested for this frame's number is written as well, independently of the environment
  // variable.
  if (const char* shot = win32::GetScriptShot(win32::GetPresentedFrameCount() + 1)) WriteScreenshot(shot);
  // Tells EndScene that this scene presented a frame.
  if (in_scene_) presented_in_scene_ = true;
  win32::OnFramePresented();
  return D3D_OK;
}

// Clears back_in_presented_, so the next Present trades textures again. When the caller will
// overwrite every pixel, the copy is skipped. Otherwise the full presented frame is blitted back
// into the back buffer's texture at the same size.
void Device::RestoreBackBuffer(bool overwritten) {
  back_in_presented_ = false;
  if (overwritten) return;
  UINT w = back_buffer_->image().width, h = back_buffer_->image().height;
  MakeCurrent();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         presented_tex_, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo_);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         back_buffer_->gl_texture(), 0);
  // Depth is detached so the blit copies colour only. Scissor is turned off because it would clip
  // the blit.
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlitFramebuffer(0, 0, GLint(w), GLint(h), 0, 0, GLint(w), GLint(h), GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  // Draws must attach their targets again, since the draw framebuffer now holds the back buffer's
  // colour and no depth.
  attached_colour_ = attached_depth_ = ~0u;  // the draw framebuffer changed
}

// Returns false before the first Present, or when a size pointer is null. With null pixels, it
// reports only the size. It fails when capacity is smaller than width × height; otherwise it reads
// the whole frame.
bool Device::ReadPresented(UINT* w, UINT* h, uint32_t* pixels, size_t capacity) {
  if (!presented_w_ || !w || !h) return false;
  *w = presented_w_;
  *h = presented_h_;
  if (!pixels) return true;
  if (capacity < size_t(presented_w_) * presented_h_) return false;
  ReadPixels(presented_tex_, GL_TEXTURE_2D, 0, 0, 0, int(presented_w_), int(presented_h_),
             pixels);
  return true;
}

namespace {

// A bitwise CRC, one bit per step. 0u - (crc & 1) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied only on a set bit. The value is inverted on the way in
// and out, which lets a previous result be passed back to continue a run.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Appends x big-endian, as PNG stores integers; for example, 13 becomes 00 00 00 0D.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x >> 24));
  v.push_back(uint8_t(x >> 16));
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}

// Writes a PNG chunk: the data length (the type not counted), the four type bytes, the data, then
// the CRC over type and data together.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(body.data(), body.size()));
}

// An RGB picture as a PNG with stored (uncompressed) deflate blocks.
std::vector<uint8_t> EncodePng(const uint32_t* argb, UINT w, UINT h) {
  // Each row begins with a filter byte of 0, which leaves its bytes as they are, followed by red,
  // green and blue taken from bits 16, 8 and 0. Alpha is dropped.
  std::vector<uint8_t> raw;
  raw.reserve((size_t(w) * 3 + 1) * h);
  for (UINT y = 0; y < h; ++y) {
    raw.push_back(0);
    for (UINT x = 0; x < w; ++x) {
      uint32_t c = argb[size_t(y) * w + x];
      raw.push_back(uint8_t(c >> 16));
      raw.push_back(uint8_t(c >> 8));
      raw.push_back(uint8_t(c));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  // Stored deflate blocks hold at most 65535 bytes each. Each has a final flag, then LEN and its
  // complement in little-endian. A 640×480 frame has 1921·480 = 922080 raw bytes, which makes 14
  // full blocks and a final one of 4590. The do-while always writes at least one final block.
  do {
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
    pos += n;
  } while (pos < raw.size());
  // The zlib stream ends with the Adler-32 sum of the uncompressed bytes, big-endian.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, b << 16 | a);
  // The PNG signature comes first, then the header, the single data chunk and the empty end chunk.
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, w);
  Put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace

// The first call gets the size and the second reads the pixels; both return silently when nothing
// has been presented. Only a ".ppm" or ".PPM" suffix selects binary PPM; any other name, ".Ppm"
// included, gets PNG.
void Device::WriteScreenshot(const char* path) {
  UINT w = 0, h = 0;
  if (!ReadPresented(&w, &h, nullptr, 0)) return;
  std::vector<uint32_t> pixels(size_t(w) * h);
  if (!ReadPresented(&w, &h, pixels.data(), pixels.size())) return;
  std::string name = path;
  bool ppm = name.size() >= 4 && (name.compare(name.size() - 4, 4, ".ppm") == 0 ||
                                  name.compare(name.size() - 4, 4, ".PPM") == 0);
  std::vector<uint8_t> bytes;
  if (ppm) {
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    bytes.resize(header.size() + pixels.size() * 3);
    std::copy(header.begin(), header.end(), bytes.begin());
    uint8_t* out = bytes.data() + header.size();
    for (uint32_t c : pixels) {
      *out++ = uint8_t(c >> 16);
      *out++ = uint8_t(c >> 8);
      *out++ = uint8_t(c);
    }
  } else {
    bytes = EncodePng(pixels.data(), w, h);
  }
  // Written beside and renamed, so a reader never sees half a picture.
  std::string temp = name + ".tmp";
  // If the temporary file cannot be opened, nothing is written. A short write or a failed close
  // deletes the temporary file and leaves any existing picture in place.
  if (FILE* f = std::fopen(temp.c_str(), "wb")) {
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok &= std::fclose(f) == 0;
    if (ok) win32::ReplaceFileDurably(temp, name);
    else std::remove(temp.c_str());
  }
}

// ---- Scenes, targets, clears ----------------------------------------------------

HRESULT Device::BeginScene() {
  // Scenes cannot nest: a second BeginScene fails until EndScene.
  if (in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = true;
  presented_in_scene_ = false;
  return D3D_OK;
}

// An EndScene without a matching BeginScene fails and does not report a frame.
HRESULT Device::EndScene() {
  if (!in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = false;
  // The engine presents inside its frame's scene: one without a present is
  // a frame it ended early.
  if (!presented_in_scene_) win32::OnSceneEndedUnpresented();
  return D3D_OK;
}

// Only target 0 exists. The surface must belong to this device, have a GL colour image, and carry
// render-target usage. Setting a target resets the viewport to the whole surface.
HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  auto* s = dynamic_cast<Surface*>(surface);
  if (!s || s->owner_device() != this || !s->gl_colour() ||
      !(s->usage_ & D3DUSAGE_RENDERTARGET))
    return D3DERR_INVALIDCALL;
  render_target_ = s;
  viewport_ = {0, 0, s->image().width, s->image().height, 0.0f, 1.0f};
  return D3D_OK;
}

// D3DERR_NOTFOUND when there is no target, for example after its resource was released.
HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (index != 0 || !render_target_) return D3DERR_NOTFOUND;
  render_target_->AddRef();
  *surface = render_target_;
  return D3D_OK;
}

// A null surface unbinds depth and stencil. Otherwise the surface must belong to this device and
// have a depth format.
HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  if (!surface) {
    depth_stencil_ = nullptr;
    return D3D_OK;
  }
  auto* s = dynamic_cast<Surface*>(surface);
  if (!s || s->owner_device() != this || !s->is_depth()) return D3DERR_INVALIDCALL;
  depth_stencil_ = s;
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (!depth_stencil_) return D3DERR_NOTFOUND;
  depth_stencil_->AddRef();
  *surface = depth_stencil_;
  return D3D_OK;
}

// Binds the draw framebuffer with the current targets, viewport and depth range. Attachments
// change only when the texture, target or level differs from the cached attached_* values. Code
// that attaches other textures sets those to ~0u, which forces the next call to attach again.
void Device::ApplyTargets() {
  MakeCurrent();
  KeepBackBuffer(render_target_);
  glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  GLuint colour = render_target_ ? render_target_->gl_texture() : 0;
  GLuint depth = depth_stencil_ ? depth_stencil_->gl_texture() : 0;
  GLenum ctarget = render_target_ ? render_target_->gl_target() : GL_TEXTURE_2D;
  GLint clevel = render_target_ ? render_target_->gl_level() : 0;
  if (colour != attached_colour_ || ctarget != attached_target_ || clevel != attached_level_) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, ctarget, colour, clevel);
    attached_colour_ = colour;
    attached_target_ = ctarget;
    attached_level_ = clevel;
  }
  if (depth != attached_depth_) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                           depth_stencil_ ? depth_stencil_->gl_target() : GL_TEXTURE_2D, depth,
                           depth_stencil_ ? depth_stencil_->gl_level() : 0);
    attached_depth_ = depth;
  }
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(GLint(viewport_.X), GLint(viewport_.Y), GLsizei(viewport_.Width),
             GLsizei(viewport_.Height));
  glDepthRange(viewport_.MinZ, viewport_.MaxZ);
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
  // At least one of the target, z and stencil bits must be set, and rectangles must be given when
  // count is non-zero. z or stencil clears need a depth surface, and stencil clears need a format
  // with stencil.
  if ((count && !rects) || !(flags & 7)) return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_stencil_)
    return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !depth_stencil_->image().info->stencil)
    return D3DERR_INVALIDCALL;
  // Lost, or no render target: the call succeeds and draws nothing.
  if (lost_ || !render_target_) return D3D_OK;
  if (flags & D3DCLEAR_TARGET) {
    // A clear of every pixel needs none of the old ones.
    const Image& img = render_target_->image();
    // The clear covers every pixel when the viewport is the whole target and there are no
    // rectangles, or when one rectangle covers the whole target. For example, {-10,-10,700,500}
    // covers 640×480.
    bool all = viewport_.X == 0 && viewport_.Y == 0 && viewport_.Width == img.width &&
               viewport_.Height == img.height;
    if (all && count) {
      all = false;
      for (DWORD i = 0; i < count && !all; ++i)
        all = rects[i].x1 <= 0 && rects[i].y1 <= 0 && rects[i].x2 >= LONG(img.width) &&
              rects[i].y2 >= LONG(img.height);
    }
    // Tells KeepBackBuffer whether the clear writes every pixel. Only colour clears report this.
    KeepBackBuffer(render_target_, all);
  }
  ApplyTargets();
  // The write masks are opened fully, so masks left by draws cannot limit the clear.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  // Unpacks the ARGB D3DCOLOR. For example, 0x80FF0000 gives red 1, green 0, blue 0 and alpha
  // 128/255 ≈ 0.502.
  glClearColor(float((color >> 16) & 255) / 255.0f, float((color >> 8) & 255) / 255.0f,
               float(color & 255) / 255.0f, float(color >> 24) / 255.0f);
  glClearDepth(std::clamp(z, 0.0f, 1.0f));
  // Only the low 8 bits of the stencil value are used.
  glClearStencil(GLint(stencil & 0xFF));
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
  if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
  if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
  // Each rectangle is intersected with the viewport, and empty results are skipped. With a 640×480
  // viewport, {600,400,700,500} scissors to x 600, y 400, 40×80. With no rectangles, the viewport
  // itself is cleared once.
  glEnable(GL_SCISSOR_TEST);
  LONG vx1 = LONG(viewport_.X), vy1 = LONG(viewport_.Y);
  LONG vx2 = vx1 + LONG(viewport_.Width), vy2 = vy1 + LONG(viewport_.Height);
  DWORD n = count ? count : 1;
  for (DWORD i = 0; i < n; ++i) {
    LONG x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
    if (count) {
      x1 = std::max(x1, rects[i].x1);
      y1 = std::max(y1, rects[i].y1);
      x2 = std::min(x2, rects[i].x2);
      y2 = std::min(y2, rects[i].y2);
    }
    if (x2 <= x1 || y2 <= y1) continue;
    glScissor(x1, y1, x2 - x1, y2 - y1);
    glClear(mask);
  }
  glDisable(GL_SCISSOR_TEST);
  // Marks the GPU copy of the target as newer than its CPU bytes. Depth and stencil clears leave
  // the flag alone.
  if (flags & D3DCLEAR_TARGET) render_target_->image().gpu_newer = true;
  return D3D_OK;
}

// The rectangle must be non-empty and lie inside the current target; the 64-bit sums keep X+Width
// from wrapping. MinZ and MaxZ must be in [0,1], and a NaN fails because every comparison with it
// is false.
HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
  if (!vp || !render_target_ || vp->Width == 0 || vp->Height == 0 ||
      uint64_t(vp->X) + vp->Width > render_target_->image().width ||
      uint64_t(vp->Y) + vp->Height > render_target_->image().height ||
      !(vp->MinZ >= 0.0f && vp->MinZ <= 1.0f && vp->MaxZ >= 0.0f && vp->MaxZ <= 1.0f))
    return D3DERR_INVALIDCALL;
  viewport_ = *vp;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* vp) {
  if (!vp) return D3DERR_INVALIDCALL;
  *vp = viewport_;
  return D3D_OK;
}

// ---- Copies -------------------------------------------------------------------

namespace {
// right and bottom are exclusive, so the rectangle must have positive size and end no further than
// the image edge.
bool RectIn(const RECT& r, const Image& img) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         UINT(r.right) <= img.width && UINT(r.bottom) <= img.height;
}
}  // namespace

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* source_rect,
                            IDirect3DSurface9* dest, const RECT* dest_rect,
                            D3DTEXTUREFILTERTYPE filter) {
  auto* src = dynamic_cast<Surface*>(source);
  auto* dst = dynamic_cast<Surface*>(dest);
  // The surfaces must be distinct, non-depth and unlocked, and both must belong to this device.
  // Filters above linear are refused.
  if (!src || !dst || src == dst || src->owner_device() != this ||
      dst->owner_device() != this || src->is_depth() || dst->is_depth() || src->locked() ||
      dst->locked() || filter > D3DTEXF_LINEAR)
    return D3DERR_INVALIDCALL;
  Image& si = src->image();
  Image& di = dst->image();
  RECT sr = source_rect ? *source_rect : RECT{0, 0, LONG(si.width), LONG(si.height)};
  RECT dr = dest_rect ? *dest_rect : RECT{0, 0, LONG(di.width), LONG(di.height)};
  // Missing rectangles mean the whole surface. Block-compressed formats are refused on either
  // side.
  if (!RectIn(sr, si) || !RectIn(dr, di) || si.info->block_bytes || di.info->block_bytes)
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  const bool whole = dr.left == 0 && dr.top == 0 && UINT(dr.right) == di.width &&
                     UINT(dr.bottom) == di.height;
  // A destination rectangle covering the whole surface lets KeepBackBuffer skip the restore and
  // lets the CPU path skip reading the old bytes.
  if (src->gl_colour() && dst->gl_colour() && !di.info->paletted && !si.info->paletted) {
    KeepBackBuffer(src);
    KeepBackBuffer(dst, whole);
    // Both live in GL: copy there. Rows run top-down in both, so no flip.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src->gl_target(),
                           src->gl_texture(), src->gl_level());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dst->gl_target(),
                           dst->gl_texture(), dst->gl_level());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0,
                           0);
    // The framebuffers now hold the copy's textures, so the next ApplyTargets attaches again.
    attached_colour_ = attached_depth_ = ~0u;
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right,
                      dr.bottom, GL_COLOR_BUFFER_BIT,
                      filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    di.gpu_newer = true;
    return D3D_OK;
  }
  // Otherwise on the CPU copies, nearest sample.
  src->SyncToCpu();
  if (!whole) dst->SyncToCpu();
  int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  std::vector<uint32_t> row(si.width), out(static_cast<size_t>(dw));
  for (int y = 0; y < dh; ++y) {
    // Nearest sampling with 64-bit products. For a source 4 wide copied to 8 wide, x = 5 reads
    // column sr.left + 5·4/8 = sr.left + 2.
    int sy = sr.top + int(int64_t(y) * sh / dh);
    DecodeRow(*si.info, si.cpu.data() + size_t(sy) * si.pitch, row.data(), si.width,
              kZeroPalette);
    for (int x = 0; x < dw; ++x) out[size_t(x)] = row[size_t(sr.left + int(int64_t(x) * sw / dw))];
    EncodeRow(*di.info, out.data(),
              di.cpu.data() + size_t(dr.top + y) * di.pitch + size_t(dr.left) * di.info->bytes,
              size_t(dw));
  }
  // The CPU bytes are now the newest copy, and Upload sends them to the GPU.
  di.gpu_newer = false;
  dst->Upload();
  return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  auto* s = dynamic_cast<Surface*>(surface);
  // Depth and locked surfaces, and surfaces of other devices, are refused. Block-compressed and
  // paletted formats are refused next.
  if (!s || s->owner_device() != this || s->is_depth() || s->locked()) return D3DERR_INVALIDCALL;
  Image& img = s->image();
  RECT r = rect ? *rect : RECT{0, 0, LONG(img.width), LONG(img.height)};
  if (!RectIn(r, img) || img.info->block_bytes || img.info->paletted) return D3DERR_INVALIDCALL;
  MakeCurrent();
  if (s->gl_colour()) {
    KeepBackBuffer(s, r.left == 0 && r.top == 0 && UINT(r.right) == img.width &&
                          UINT(r.bottom) == img.height);
    glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s->gl_target(), s->gl_texture(),
                           s->gl_level());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    attached_colour_ = attached_depth_ = ~0u;
    // The colour goes through the surface's format, as a CPU fill would store it.
    uint8_t packed[4] = {};
    uint32_t back = 0;
    EncodeRow(*img.info, &color, packed, 1);
    DecodeRow(*img.info, packed, &back, 1, kZeroPalette);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(float((back >> 16) & 255) / 255.0f, float((back >> 8) & 255) / 255.0f,
                 float(back & 255) / 255.0f, float(back >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    img.gpu_newer = true;
    return D3D_OK;
  }
  // The CPU path encodes the same colour over each row of the rectangle, then uploads the result.
  std::vector<uint32_t> row(size_t(r.right - r.left), color);
  for (LONG y = r.top; y < r.bottom; ++y)
    EncodeRow(*img.info, row.data(),
              img.cpu.data() + size_t(y) * img.pitch + size_t(r.left) * img.info->bytes,
              row.size());
  s->Upload();
  return D3D_OK;
}

// The source must have a GL colour image, and both surfaces must share their size and format
// object. The source is read back to CPU bytes, copied whole into the destination, and uploaded
// there.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) {
  auto* src = dynamic_cast<Surface*>(render_target);
  auto* dst = dynamic_cast<Surface*>(dest);
  if (!src || !dst || src->owner_device() != this || dst->owner_device() != this ||
      !src->gl_colour() || dst->locked())
    return D3DERR_INVALIDCALL;
  Image& si = src->image();
  Image& di = dst->image();
  if (si.width != di.width || si.height != di.height || si.info != di.info)
    return D3DERR_INVALIDCALL;
  src->SyncToCpu();
  di.cpu = si.cpu;
  di.gpu_newer = false;
  dst->Upload();
  return D3D_OK;
}

// ---- States -------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
  // View, projection, eight texture matrices and world matrices 0 to 16383 are accepted. A world
  // index beyond the list grows it with identities; for example, world 300 grows it to 301
  // entries.
  if (!m) return D3DERR_INVALIDCALL;
  if (state == D3DTS_VIEW) view_ = *m;
  else if (state == D3DTS_PROJECTION) proj_ = *m;
  else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) texm_[state - D3DTS_TEXTURE0] = *m;
  else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 16384) {
    size_t i = state - D3DTS_WORLD;
    if (world_.size() <= i) world_.resize(i + 1, Identity());
    world_[i] = *m;
  } else {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

// A world matrix never set reads back as identity, even past the end of the list.
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  if (state == D3DTS_VIEW) *m = view_;
  else if (state == D3DTS_PROJECTION) *m = proj_;
  else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) *m = texm_[state - D3DTS_TEXTURE0];
  else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 16384) {
    size_t i = state - D3DTS_WORLD;
    *m = i < world_.size() ? world_[i] : Identity();
  } else {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* m) {
  if (!m) return D3DERR_INVALIDCALL;
  material_ = *m;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* m) {
  if (!m) return D3DERR_INVALIDCALL;
  *m = material_;
  return D3D_OK;
}

// Only point, spot and directional lights are accepted, with indices below 4096. The list grows as
// needed, and each new slot starts unset and disabled.
HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL ||
      index >= 4096)
    return D3DERR_INVALIDCALL;
  if (lights_.size() <= index) lights_.resize(index + 1);
  lights_[index].light = *light;
  lights_[index].set = true;
  return D3D_OK;
}

// Fails for a slot that was never set, even when the list has grown past it.
HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
  if (!light || index >= lights_.size() || !lights_[index].set) return D3DERR_INVALIDCALL;
  *light = lights_[index].light;
  return D3D_OK;
}

// Any index below 4096 may be enabled or disabled; the list grows to reach it.
HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  if (index >= 4096) return D3DERR_INVALIDCALL;
  if (lights_.size() <= index) lights_.resize(index + 1);
  LightSlot& slot = lights_[index];
  if (!slot.set) {
    // A light enabled before it was set is the default white directional light.
    slot.light = {};
    slot.light.Type = D3DLIGHT_DIRECTIONAL;
    slot.light.Diffuse = {1, 1, 1, 0};
    slot.light.Direction = {0, 0, 1};
    slot.set = true;
  }
  slot.enabled = enable != FALSE;
  return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
  // Only clip plane 0 is kept.
  if (index != 0 || !plane) return D3DERR_INVALIDCALL;
  std::memcpy(clip_plane_, plane, sizeof clip_plane_);
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // Any state below D3DRS_COUNT is stored as given; the value is not checked.
  if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
  rs_[state] = value;
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = rs_[state];
  return D3D_OK;
}

// Eight stages. A non-null texture must be this device's own TextureCore; null unbinds the stage.
HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= 8) return D3DERR_INVALIDCALL;
  if (!texture) {
    textures_[stage] = nullptr;
    return D3D_OK;
  }
  auto* t = dynamic_cast<TextureCore*>(texture);
  if (!t || t->device() != this) return D3DERR_INVALIDCALL;
  textures_[stage] = t;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (stage >= 8 || !texture) return D3DERR_INVALIDCALL;
  *texture = textures_[stage] ? textures_[stage]->AsBase() : nullptr;
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

// Stores any value for stages 0 to 7 and any type below D3DTSS_COUNT.
HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= 8 || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  tss_[stage][type] = value;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (stage >= 8 || type >= D3DTSS_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = tss_[stage][type];
  return D3D_OK;
}

// Stores any value for samplers 0 to 7 and any type below D3DSAMP_COUNT.
HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler >= 8 || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
  samp_[sampler][type] = value;
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (sampler >= 8 || type >= D3DSAMP_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = samp_[sampler][type];
  return D3D_OK;
}

// Copies all 256 entries. Each call takes the next value of a counter shared by all slots, so a
// version is never 0 and never repeats. CurrentPalette reports it, so a change can be detected.
HRESULT Device::SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) {
  if (!entries || palette >= 4096) return D3DERR_INVALIDCALL;
  if (palettes_.size() <= palette) {
    palettes_.resize(palette + 1);
    palette_versions_.resize(palette + 1, 0);
  }
  std::memcpy(palettes_[palette].data(), entries, sizeof(PALETTEENTRY) * 256);
  palette_versions_[palette] = ++palette_counter_;
  return D3D_OK;
}

// A version of 0 means the slot was never set, even if the list grew past it.
HRESULT Device::GetPaletteEntries(UINT palette, PALETTEENTRY* entries) {
  if (!entries || palette >= palettes_.size() || !palette_versions_[palette])
    return D3DERR_INVALIDCALL;
  std::memcpy(entries, palettes_[palette].data(), sizeof(PALETTEENTRY) * 256);
  return D3D_OK;
}

// Any index below 4096 may be chosen, whether or not it was set; CurrentPalette handles the unset
// case.
HRESULT Device::SetCurrentTexturePalette(UINT palette) {
  if (palette >= 4096) return D3DERR_INVALIDCALL;
  current_palette_ = int(palette);
  return D3D_OK;
}

HRESULT Device::GetCurrentTexturePalette(UINT* palette) {
  if (!palette) return D3DERR_INVALIDCALL;
  *palette = UINT(current_palette_);
  return D3D_OK;
}

// An unset slot yields the all-zero palette with version 0.
const PALETTEENTRY* Device::CurrentPalette(int* slot, uint64_t* version) {
  *slot = current_palette_;
  size_t i = size_t(current_palette_);
  if (i < palettes_.size() && palette_versions_[i]) {
    *version = palette_versions_[i];
    return palettes_[i].data();
  }
  *version = 0;
  return kZeroPalette;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL software) {
  software_vp_ = software != FALSE;
  return D3D_OK;
}

// Only null, meaning the fixed-function pipeline, is accepted; every shader object is refused.
HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
  return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
  return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

// The value is stored as given, without checks.
HRESULT Device::SetFVF(DWORD fvf) {
  fvf_ = fvf;
  return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = fvf_;
  return D3D_OK;
}

// Null unbinds stream 0. The offset and stride change only when a buffer is bound.
HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                UINT stride) {
  if (stream >= 8) return D3DERR_INVALIDCALL;
  if (stream != 0) return D3D_OK;  // vertex formats read stream 0 only
  if (!buffer) {
    stream_ = nullptr;
    return D3D_OK;
  }
  auto* b = dynamic_cast<BufferCore*>(buffer);
  if (!b || b->device() != this) return D3DERR_INVALIDCALL;
  stream_ = b;
  stream_offset_ = offset;
  stream_stride_ = stride;
  return D3D_OK;
}

// Records from the buffer's description whether indices are 32-bit or 16-bit.
HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
  if (!buffer) {
    indices_ = nullptr;
    return D3D_OK;
  }
  auto* b = dynamic_cast<BufferCore*>(buffer);
  if (!b || b->device() != this) return D3DERR_INVALIDCALL;
  D3DINDEXBUFFER_DESC desc;
  buffer->GetDesc(&desc);
  indices_ = b;
  indices32_ = desc.Format == D3DFMT_INDEX32;
  return D3D_OK;
}

// ---- Harness ------------------------------------------------------------------

bool MakeDeviceLost(IDirect3DDevice9* device) {
  // Marks the device lost without a Reset. Present then fails, and TestCooperativeLevel reports
  // not reset, until a Reset succeeds.
  auto* d = dynamic_cast<Device*>(device);
  if (!d) return false;
  d->MarkLost();
  return true;
}

// Returns 0 for any object that is not a Device.
int ProgramBuildCount(IDirect3DDevice9* device) {
  auto* d = dynamic_cast<Device*>(device);
  return d ? d->program_builds() : 0;
}

bool ReadWindowFrame(HWND window, UINT* width, UINT* height, uint32_t* pixels,
                     size_t capacity) {
  // Finds the device by the window it presents into. False when the window has no device, or when
  // ReadPresented fails.
  auto it = g_windows.find(window);
  return it != g_windows.end() && it->second->ReadPresented(width, height, pixels, capacity);
}

bool ReadPresentedFrame(IDirect3DDevice9* device, UINT* width, UINT* height, uint32_t* pixels,
                        size_t capacity) {
  // False for any object that is not a Device, and otherwise whatever ReadPresented returns.
  auto* d = dynamic_cast<Device*>(device);
  return d && d->ReadPresented(width, height, pixels, capacity);
}

}  // namespace d3d9
