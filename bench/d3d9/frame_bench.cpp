// Frames per second of a typical scene, headless, at 1024 x 768: a
// full-screen textured quad, then 20,000 lit, textured, alpha-blended
// triangles drawn in 50 batches with a state change before each. The
// program-build counter shows that shaders are generated once per state
// combination, not per frame. The CPU column is the main thread's time per
// frame: the layer and the driver's work on our thread (vertex processing,
// binning); the driver rasterises on threads of its own (LP_NUM_THREADS).
// BM_LitBlendedFrameAgainstTheAnchor sets that figure beside the anchor's:
// the same frame drawn by plain GL on the same driver.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "bench/support/side_by_side.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/sdl_window.h"

namespace {

constexpr UINT kWidth = 1024, kHeight = 768;
constexpr int kTriangles = 20000, kBatches = 50;

struct ScreenVertex {
  float x, y, z, rhw;
  float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_TEX(1);
struct LitVertex {
  float x, y, z, nx, ny, nz;
  DWORD diffuse;
  float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX(1);

// Small triangles scattered over the view, facing the camera.
std::vector<LitVertex> Triangles() {
  std::vector<LitVertex> tris;
  tris.reserve(kTriangles * 3);
  uint32_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  for (int i = 0; i < kTriangles; ++i) {
    float cx = rnd() * 16 - 8, cy = rnd() * 12 - 6, z = 10 + rnd() * 20, s = 0.3f + rnd() * 0.5f;
    DWORD c = 0x80000000u | (DWORD(rnd() * 255) << 16) | (DWORD(rnd() * 255) << 8) | 0x80;
    tris.push_back({cx - s, cy + s, z, 0, 0, -1, c, 0, 0});
    tris.push_back({cx + s, cy + s, z, 0, 0, -1, c, 1, 0});
    tris.push_back({cx, cy - s, z, 0, 0, -1, c, 0.5f, 1});
  }
  return tris;
}

// The checked texture's texels at one size.
std::vector<DWORD> Texels(UINT width, UINT height) {
  std::vector<DWORD> texels(size_t(width) * height);
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) texels[size_t(y) * width + x] = ((x ^ y) & 8) ? 0xC0FFC080 : 0x8040A0FF;
  return texels;
}

struct Scene {
  SDL_Window* window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DTexture9* texture = nullptr;
  IDirect3DVertexBuffer9* screen = nullptr;
  IDirect3DVertexBuffer9* mesh = nullptr;

  bool Create() {
    // The heap as the program keeps it: the driver's vertex storage, taken
    // and freed on every draw, stays in the heap's pages.
    d3d9::KeepFreedHeap();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    HWND hwnd = win32::RegisterSdlWindow(window);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = hwnd;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_MIXED_VERTEXPROCESSING,
                                         &pp, &dev)))
      return false;

    dev->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
      D3DSURFACE_DESC desc;
      texture->GetLevelDesc(level, &desc);
      D3DLOCKED_RECT lr;
      texture->LockRect(level, &lr, nullptr, 0);
      const std::vector<DWORD> texels = Texels(desc.Width, desc.Height);
      for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[size_t(y) * desc.Width], desc.Width * 4);
      texture->UnlockRect(level);
    }

    const ScreenVertex quad[4] = {{-0.5f, -0.5f, 0.99f, 1, 0, 0},
                                  {kWidth - 0.5f, -0.5f, 0.99f, 1, 1, 0},
                                  {-0.5f, kHeight - 0.5f, 0.99f, 1, 0, 1},
                                  {kWidth - 0.5f, kHeight - 0.5f, 0.99f, 1, 1, 1}};
    dev->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_MANAGED, &screen,
                            nullptr);
    void* p;
    screen->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof quad);
    screen->Unlock();

    const std::vector<LitVertex> tris = Triangles();
    dev->CreateVertexBuffer(UINT(tris.size() * sizeof(LitVertex)), D3DUSAGE_WRITEONLY, kLitFvf,
                            D3DPOOL_MANAGED, &mesh, nullptr);
    mesh->Lock(0, 0, &p, 0);
    std::memcpy(p, tris.data(), tris.size() * sizeof(LitVertex));
    mesh->Unlock();

    D3DMATRIX proj{};
    proj.m[0][0] = 0.75f;
    proj.m[1][1] = 1;
    proj.m[2][2] = 1000.0f / 999.0f;
    proj.m[2][3] = 1;
    proj.m[3][2] = -1000.0f / 999.0f;
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    D3DMATERIAL9 mat{};
    mat.Diffuse = {1, 1, 1, 1};
    mat.Ambient = {0.3f, 0.3f, 0.3f, 1};
    mat.Power = 8;
    dev->SetMaterial(&mat);
    D3DLIGHT9 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {0.9f, 0.8f, 0.7f, 1};
    sun.Direction = {0.3f, -0.4f, 1};
    dev->SetLight(0, &sun);
    dev->LightEnable(0, TRUE);
    D3DLIGHT9 lamp{};
    lamp.Type = D3DLIGHT_POINT;
    lamp.Diffuse = {0.4f, 0.4f, 0.8f, 1};
    lamp.Position = {0, 0, 12};
    lamp.Range = 50;
    lamp.Attenuation0 = 1;
    dev->SetLight(1, &lamp);
    dev->LightEnable(1, TRUE);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    return true;
  }

  void Frame() {
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202040, 1, 0);
    // The full-screen picture.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dev->SetTexture(0, texture);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetStreamSource(0, screen, 0, sizeof(ScreenVertex));
    dev->SetFVF(kScreenFvf);
    dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    // The lit, blended triangles, with a state change before each batch.
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dev->SetStreamSource(0, mesh, 0, sizeof(LitVertex));
    dev->SetFVF(kLitFvf);
    const int per_batch = kTriangles / kBatches;
    for (int b = 0; b < kBatches; ++b) {
      switch (b % 5) {
        case 0: dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | DWORD(b * 5)); break;
        case 1: dev->SetRenderState(D3DRS_FOGENABLE, b % 2); break;
        case 2: dev->SetRenderState(D3DRS_DESTBLEND, b % 2 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA); break;
        case 3: dev->LightEnable(1, b % 2); break;
        default: dev->SetRenderState(D3DRS_ALPHATESTENABLE, b % 2); break;
      }
      dev->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(b * per_batch * 3), UINT(per_batch));
    }
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
  }

  void Destroy() {
    if (mesh) mesh->Release();
    if (screen) screen->Release();
    if (texture) texture->Release();
    if (dev) dev->Release();
    if (d3d) d3d->Release();
    if (window) SDL_DestroyWindow(window);
  }
};

// The anchor: the same frame drawn by plain GL 3.3 on the same driver, in a
// window and context of its own: one program written for this scene (the
// two lights, the vertex colour and the texture, fog and alpha test as
// switches), the batches' state changes as uniforms and blend functions,
// drawn straight into the window.
const char* const kAnchorVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aDiffuse;
layout(location = 3) in vec2 aTex;
uniform mat4 uProj;
uniform int uLit, uLamp;
out vec4 vColour;
out vec2 vTex;
out float vDepth;
void main() {
  gl_Position = uProj * vec4(aPos, 1.0);
  vTex = aTex;
  vDepth = aPos.z;
  if (uLit == 0) { vColour = vec4(1.0); return; }
  vec3 sun = normalize(vec3(0.3, -0.4, 1.0));
  vec3 dif = max(dot(aNormal, -sun), 0.0) * vec3(0.9, 0.8, 0.7);
  vec3 d = vec3(0.0, 0.0, 12.0) - aPos;
  float dist = length(d);
  if (uLamp != 0 && dist <= 50.0) dif += max(dot(aNormal, d / dist), 0.0) * vec3(0.4, 0.4, 0.8);
  vColour = vec4(clamp(aDiffuse.rgb * dif, 0.0, 1.0), aDiffuse.a);
}
)";
const char* const kAnchorFragment = R"(#version 330 core
in vec4 vColour;
in vec2 vTex;
in float vDepth;
uniform sampler2D uImage;
uniform int uFog, uAlphaTest;
out vec4 oColour;
void main() {
  vec4 c = texture(uImage, vTex) * vColour;
  if (uFog != 0) c.rgb = mix(vec3(0.0), c.rgb, clamp(1.0 - abs(vDepth), 0.0, 1.0));
  if (uAlphaTest != 0 && c.a <= 0.0) discard;
  oColour = c;
}
)";

struct PlainGlScene {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint program = 0, texture = 0, buffers[2] = {}, arrays[2] = {};
  GLint proj = -1, lit = -1, lamp = -1, fog = -1, alphaTest = -1;

  static GLuint Stage(GLenum kind, const char* text) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
  }

  bool Create() {
    SDL_GLContext layers = SDL_GL_GetCurrentContext();
    SDL_Window* layersWindow = SDL_GL_GetCurrentWindow();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow("anchor", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return false;
    SDL_GL_SetSwapInterval(0);
    const GLuint v = Stage(GL_VERTEX_SHADER, kAnchorVertex), f = Stage(GL_FRAGMENT_SHADER, kAnchorFragment);
    program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    proj = glGetUniformLocation(program, "uProj");
    lit = glGetUniformLocation(program, "uLit");
    lamp = glGetUniformLocation(program, "uLamp");
    fog = glGetUniformLocation(program, "uFog");
    alphaTest = glGetUniformLocation(program, "uAlphaTest");

    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<DWORD> texels = Texels(256, 256);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // The full-screen picture in clip coordinates, then the triangles.
    const LitVertex quad[4] = {{-1, 1, 0.98f, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                               {1, 1, 0.98f, 0, 0, -1, 0xFFFFFFFF, 1, 0},
                               {-1, -1, 0.98f, 0, 0, -1, 0xFFFFFFFF, 0, 1},
                               {1, -1, 0.98f, 0, 0, -1, 0xFFFFFFFF, 1, 1}};
    const std::vector<LitVertex> tris = Triangles();
    glGenVertexArrays(2, arrays);
    glGenBuffers(2, buffers);
    for (int i = 0; i < 2; ++i) {
      glBindVertexArray(arrays[i]);
      glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
      if (i == 0) glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
      else glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(tris.size() * sizeof(LitVertex)), tris.data(), GL_STATIC_DRAW);
      const GLsizei stride = sizeof(LitVertex);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(LitVertex, x)));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(LitVertex, nx)));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(LitVertex, diffuse)));
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(LitVertex, u)));
    }
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uImage"), 0);
    SDL_GL_MakeCurrent(layersWindow, layers);
    return true;
  }

  void Frame() {
    SDL_GLContext layers = SDL_GL_GetCurrentContext();
    SDL_Window* layersWindow = SDL_GL_GetCurrentWindow();
    SDL_GL_MakeCurrent(window, context);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.125f, 0.125f, 0.25f, 1.0f);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The full-screen picture.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(proj, 1, GL_FALSE, identity);
    glUniform1i(lit, 0);
    glUniform1i(fog, 0);
    glUniform1i(alphaTest, 0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glBindVertexArray(arrays[0]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The lit, blended triangles, with a state change before each batch.
    const float perspective[16] = {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1000.0f / 999.0f, 1,
                                   0, 0, -1000.0f / 999.0f, 0};
    glUniformMatrix4fv(proj, 1, GL_FALSE, perspective);
    glUniform1i(lit, 1);
    glUniform1i(lamp, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    glBindVertexArray(arrays[1]);
    const int per_batch = kTriangles / kBatches;
    for (int b = 0; b < kBatches; ++b) {
      switch (b % 5) {
        case 0: break;  // the texture factor: no stage reads it
        case 1: glUniform1i(fog, b % 2); break;
        case 2: glBlendFunc(GL_SRC_ALPHA, b % 2 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA); break;
        case 3: glUniform1i(lamp, b % 2); break;
        default: glUniform1i(alphaTest, b % 2); break;
      }
      glDrawArrays(GL_TRIANGLES, b * per_batch * 3, per_batch * 3);
    }
    SDL_GL_SwapWindow(window);
    SDL_GL_MakeCurrent(layersWindow, layers);
  }

  void Destroy() {
    if (context) {
      SDL_GLContext layers = SDL_GL_GetCurrentContext();
      SDL_Window* layersWindow = SDL_GL_GetCurrentWindow();
      SDL_GL_MakeCurrent(window, context);
      glDeleteProgram(program);
      glDeleteTextures(1, &texture);
      glDeleteBuffers(2, buffers);
      glDeleteVertexArrays(2, arrays);
      SDL_GL_MakeCurrent(layersWindow, layers);
      SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
  }
};

void BM_LitBlendedFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.Create()) {
    state.SkipWithError("no device");
    scene.Destroy();
    return;
  }
  scene.Frame();  // the first frame builds the programs
  int builds_after_first = d3d9::ProgramBuildCount(scene.dev);
  for (auto _ : state) scene.Frame();
  // Reading one pixel waits for the GPU to finish the frames counted.
  IDirect3DSurface9* bb = nullptr;
  scene.dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DLOCKED_RECT lr;
  RECT one{0, 0, 1, 1};
  bb->LockRect(&lr, &one, D3DLOCK_READONLY);
  bb->UnlockRect();
  bb->Release();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["programs_first_frame"] = builds_after_first;
  state.counters["programs_later"] = d3d9::ProgramBuildCount(scene.dev) - builds_after_first;
  scene.Destroy();
}
BENCHMARK(BM_LitBlendedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The frame through the layer beside the anchor's, on this thread's CPU
// clock: ours_ms, anchor_ms and their ratio.
void BM_LitBlendedFrameAgainstTheAnchor(benchmark::State& state) {
  Scene scene;
  PlainGlScene anchor;
  if (!scene.Create() || !anchor.Create()) {
    state.SkipWithError("no device");
    anchor.Destroy();
    scene.Destroy();
    return;
  }
  scene.Frame();  // the first frames build the programs
  anchor.Frame();
  bench::SideBySide(state, "ms", [&] { scene.Frame(); }, [&] { anchor.Frame(); });
  anchor.Destroy();
  scene.Destroy();
}
BENCHMARK(BM_LitBlendedFrameAgainstTheAnchor)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
