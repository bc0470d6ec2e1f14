// Platform-internal: the classes behind the Direct3D interfaces.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/gl.h"

namespace d3d9 {

class Device;

// Every resource registers with its device: the device tells it when the
// device goes away (its GL objects are then gone and every call fails) and
// when a reset wipes the default pool.
class Tracked {
 public:
  virtual ~Tracked() = default;
  virtual void OnDeviceGone() = 0;
  virtual void OnReset() = 0;
  Device* device() const { return device_; }
  void set_device(Device* d) { device_ = d; }

 protected:
  Device* device_ = nullptr;
};

// Memory for the CPU copies of images, zeroed. Large blocks are pages of
// their own that the system zeroes when first touched, so a copy never
// locked (a render target's) costs no memory.
void* AllocateZeroed(size_t bytes);
void FreeZeroed(void* block, size_t bytes);

// An owning block of zeroed bytes of a fixed size: one allocation, copied
// whole. Pictures are megabytes, so nothing here goes byte by byte.
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  explicit ZeroedBytes(size_t size)
      : data_(size ? static_cast<uint8_t*>(AllocateZeroed(size)) : nullptr), size_(size) {}
  ZeroedBytes(const ZeroedBytes& other);
  ZeroedBytes(ZeroedBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ZeroedBytes& operator=(const ZeroedBytes& other);
  ZeroedBytes& operator=(ZeroedBytes&& other) noexcept {
    ZeroedBytes(std::move(other)).swap(*this);
    return *this;
  }
  ~ZeroedBytes() { FreeZeroed(data_, size_); }
  void swap(ZeroedBytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  // Sets every byte back to zero.
  void Clear();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The pixels of one surface, volume slice set or level. The CPU copy is the
// lockable memory; GL may hold newer pixels after rendering or a GPU copy.
struct Image {
  const FormatInfo* info = nullptr;
  UINT width = 0, height = 0, depth = 1;
  size_t pitch = 0, slice = 0;
  ZeroedBytes cpu;
  bool gpu_newer = false;
  void Allocate(const FormatInfo* f, UINT w, UINT h, UINT d) {
    info = f;
    width = w;
    height = h;
    depth = d;
    pitch = RowBytes(*f, w);
    slice = pitch * RowCount(*f, h);
    ZeroedBytes(slice * d).swap(cpu);  // a fresh, zeroed block
    gpu_newer = false;
  }
};

class TextureCore;

// A surface: a level or cube face of a texture (its reference count is the
// texture's), or a surface of its own: the back buffer, a depth-stencil
// surface, an off-screen plain surface.
class Surface final : public IDirect3DSurface9, public Tracked {
 public:
  // Stand-alone surface. gl_kind: 0 none (CPU only), 1 colour texture, 2 depth.
  Surface(Device* device, UINT width, UINT height, const FormatInfo* format, D3DPOOL pool,
          DWORD usage, int gl_kind, bool implicit);
  // A level of a texture.
  Surface(TextureCore* owner, Image* image, GLenum target, GLint level);
  ~Surface() override;

  HRESULT QueryInterface(REFIID, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT ReleaseDC(HDC dc) override;

  void OnDeviceGone() override;
  void OnReset() override;

  Device* owner_device() const;
  Image& image() { return *image_; }
  GLuint gl_texture() const;
  GLenum gl_target() const { return target_; }
  GLint gl_level() const { return level_; }
  bool is_depth() const { return image_->info->depth; }
  // Colour pixels that GL can render into or copy from.
  bool gl_colour() const;
  bool locked() const { return locked_ || dc_ != nullptr; }
  // Brings the CPU copy up to date with GL.
  void SyncToCpu();
  // Sends the CPU copy to GL (textures expand palettes on the way).
  void Upload();
  // GL's 0xAARRGGBB words and the CPU copy hold the same bytes: pixels go
  // between them without conversion.
  bool gl_layout_matches_cpu() const;

 private:
  TextureCore* owner_ = nullptr;  // null for stand-alone surfaces
  Image own_image_;
  Image* image_ = nullptr;
  ULONG refs_ = 1;
  D3DPOOL pool_ = D3DPOOL_DEFAULT;
  DWORD usage_ = 0;
  bool implicit_ = false;
  GLuint tex_ = 0;
  GLenum target_ = GL_TEXTURE_2D;
  GLint level_ = 0;
  bool locked_ = false;
  DWORD lock_flags_ = 0;
  HDC dc_ = nullptr;
  friend class Device;
};

// What the three texture kinds share: GL object, images, levels, palette.
class TextureCore : public Tracked {
 public:
  TextureCore(Device* device, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
              UINT levels, DWORD usage, const FormatInfo* format, D3DPOOL pool);
  ~TextureCore() override;
  void OnDeviceGone() override;
  void OnReset() override;

  virtual ULONG CoreAddRef() = 0;
  virtual ULONG CoreRelease() = 0;
  virtual IDirect3DBaseTexture9* AsBase() = 0;

  D3DRESOURCETYPE type() const { return type_; }
  GLenum gl_target() const { return target_; }
  // The GL texture; storage still waiting for its first upload is given
  // the CPU copy's zeros first, so GL never reads undefined pixels.
  GLuint gl_texture() const;
  const FormatInfo* format() const { return format_; }
  UINT levels() const { return levels_; }
  DWORD usage() const { return usage_; }
  D3DPOOL pool() const { return pool_; }
  Image* image(UINT face, UINT level) { return &images_[face * levels_ + level]; }
  GLenum face_target(UINT face) const;
  // Uploads one image; paletted formats use the device's current palette.
  // Sends the CPU copy of a level to the GPU: all of it, or only the box of
  // the last lock when one is given.
  void UploadImage(UINT face, UINT level, const D3DBOX* box = nullptr);
  // Re-expands a paletted texture when the current palette changed since.
  void RefreshPalette();
  bool LockedAny() const;

 protected:
  HRESULT LockImage(UINT face, UINT level, const D3DBOX& box, DWORD flags, void** bits);
  HRESULT UnlockImage(UINT face, UINT level);
  bool ValidLevel(UINT face, UINT level) const {
    return device_ && level < levels_ && face < faces_;
  }

  D3DRESOURCETYPE type_;
  GLenum target_;
  GLuint tex_ = 0;
  // A single-level 2D colour texture gets its GL storage with the first
  // upload of the whole level (one transfer, not zeros and then the
  // pixels): true until then. DefineGlStorage gives it the pixels (null:
  // zeros).
  mutable bool gl_storage_pending_ = false;
  void DefineGlStorage(const void* pixels) const;
  UINT width_, height_, depth_, levels_, faces_;
  DWORD usage_;
  const FormatInfo* format_;
  D3DPOOL pool_;
  std::vector<Image> images_;
  std::vector<uint8_t> lock_flags_;  // 0 = unlocked, else 1 + READONLY bit
  std::vector<D3DBOX> lock_boxes_;   // the area of each level's lock
  std::vector<std::unique_ptr<Surface>> surfaces_;
  int palette_slot_ = -1;
  uint64_t palette_version_ = 0;
  friend class Surface;
};

// A vertex or index buffer: a CPU copy and a GL buffer.
class BufferCore : public Tracked {
 public:
  BufferCore(Device* device, UINT length, DWORD usage, D3DPOOL pool);
  ~BufferCore() override;
  void OnDeviceGone() override;
  void OnReset() override;
  HRESULT DoLock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT DoUnlock();
  GLuint gl_buffer() const { return buf_; }
  UINT length() const { return UINT(cpu_.size()); }
  const uint8_t* cpu_data() const { return cpu_.data(); }

 protected:
  std::vector<uint8_t> cpu_;
  GLuint buf_ = 0;
  DWORD usage_;
  D3DPOOL pool_;
  int lock_count_ = 0;
  size_t dirty_begin_ = 0, dirty_end_ = 0;
};

// The generated fixed-function program of one state combination.
struct Program {
  GLuint id = 0;
  int world_count = 0;  // world matrices the program declares
  GLint loc[64] = {};
};

class Device final : public win32::CRefCounted<IDirect3DDevice9> {
 public:
  Device(IDirect3D9* d3d, SDL_Window* window, SDL_GLContext context, HWND hwnd,
         DWORD behaviour);
  ~Device() override;
  HRESULT Initialize(D3DPRESENT_PARAMETERS* params);

  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override { return 256u << 20; }
  HRESULT GetDirect3D(IDirect3D9** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override;
  HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override;
  HRESULT GetRasterStatus(UINT, D3DRASTER_STATUS*) override;
  void SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override;
  void GetGammaRamp(UINT, D3DGAMMARAMP*) override;
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**,
                        HANDLE*) override;
  HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                              IDirect3DVolumeTexture9**, HANDLE*) override;
  HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**,
                            HANDLE*) override;
  HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**,
                             HANDLE*) override;
  HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**,
                            HANDLE*) override;
  HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                    IDirect3DSurface9**, HANDLE*) override;
  HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**,
                                      HANDLE*) override;
  HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                      D3DTEXTUREFILTERTYPE) override;
  HRESULT ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override;
  HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override;
  HRESULT GetRenderTarget(DWORD, IDirect3DSurface9**) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9**) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override;
  HRESULT SetViewport(const D3DVIEWPORT9*) override;
  HRESULT GetViewport(D3DVIEWPORT9*) override;
  HRESULT SetMaterial(const D3DMATERIAL9*) override;
  HRESULT GetMaterial(D3DMATERIAL9*) override;
  HRESULT SetLight(DWORD, const D3DLIGHT9*) override;
  HRESULT GetLight(DWORD, D3DLIGHT9*) override;
  HRESULT LightEnable(DWORD, BOOL) override;
  HRESULT SetClipPlane(DWORD, const float*) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override;
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override;
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override;
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override;
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override;
  HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override;
  HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override;
  HRESULT SetPaletteEntries(UINT, const PALETTEENTRY*) override;
  HRESULT GetPaletteEntries(UINT, PALETTEENTRY*) override;
  HRESULT SetCurrentTexturePalette(UINT) override;
  HRESULT GetCurrentTexturePalette(UINT*) override;
  HRESULT SetSoftwareVertexProcessing(BOOL software) override;
  BOOL GetSoftwareVertexProcessing() override { return software_vp_; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9*) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9*) override;
  HRESULT SetFVF(DWORD) override;
  HRESULT GetFVF(DWORD*) override;
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9*) override;

  // Services for resources and the harness.
  void Track(Tracked* r) { resources_.insert(r); }
  void Untrack(Tracked* r);
  void MakeCurrent();
  GLuint read_fbo() const { return read_fbo_; }
  GLuint draw_fbo() const { return draw_fbo_; }
  const PALETTEENTRY* CurrentPalette(int* slot, uint64_t* version);
  void MarkLost() { lost_ = true; }
  int program_builds() const { return program_builds_; }
  bool ReadPresented(UINT* w, UINT* h, uint32_t* pixels, size_t capacity);
  // Before GL reads or writes a surface: when it is the back buffer and a
  // present left its pixels in the presented texture, copies them back
  // (unless the caller is about to overwrite every pixel).
  void KeepBackBuffer(const Surface* s, bool overwritten = false) {
    if (s == back_buffer_ && back_in_presented_) RestoreBackBuffer(overwritten);
  }
  // Reads a colour attachment into 0xAARRGGBB words, top row first.
  void ReadPixels(GLuint tex, GLenum target, GLint level, int x, int y, int w, int h,
                  uint32_t* out);

 private:
  HRESULT CreateImplicitSurfaces();
  void ReleaseImplicitSurfaces();
  void ApplyTargets();
  bool PrepareDraw(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, GLsizei* vertices);
  Program* GetProgram();
  void ApplyStates();
  void ApplyUniforms(Program* p);
  void SetupVertexInput(UINT first_vertex_offset);
  // Targets, program, states, uniforms and the vertex input of the current
  // stream, ready for a draw; false when no program could be built.
  bool BindForDraw();
  void WriteScreenshot(const char* path);
  void RestoreBackBuffer(bool overwritten);

  IDirect3D9* d3d_;
  SDL_Window* window_;
  SDL_GLContext context_;
  HWND hwnd_;
  DWORD behaviour_;
  D3DPRESENT_PARAMETERS params_{};
  bool lost_ = false;
  bool software_vp_ = false;
  bool depth_remap_ = false;  // no clip control: programs move z themselves

  Surface* back_buffer_ = nullptr;
  Surface* auto_depth_ = nullptr;
  Surface* render_target_ = nullptr;  // slot 0; the others are refused
  Surface* depth_stencil_ = nullptr;
  std::unordered_set<Tracked*> resources_;

  DWORD rs_[D3DRS_COUNT] = {};
  DWORD tss_[8][D3DTSS_COUNT] = {};
  DWORD samp_[8][D3DSAMP_COUNT] = {};
  D3DMATRIX view_, proj_, texm_[8];
  std::vector<D3DMATRIX> world_;
  D3DVIEWPORT9 viewport_{};
  D3DMATERIAL9 material_{};
  struct LightSlot {
    D3DLIGHT9 light{};
    bool set = false, enabled = false;
  };
  std::vector<LightSlot> lights_;
  float clip_plane_[4] = {0, 0, 0, 0};
  TextureCore* textures_[8] = {};
  DWORD fvf_ = 0;
  BufferCore* stream_ = nullptr;
  UINT stream_offset_ = 0, stream_stride_ = 0;
  BufferCore* indices_ = nullptr;
  bool indices32_ = false;
  std::vector<std::array<PALETTEENTRY, 256>> palettes_;
  std::vector<uint64_t> palette_versions_;
  uint64_t palette_counter_ = 0;
  int current_palette_ = 0;
  D3DGAMMARAMP gamma_{};
  bool gamma_identity_ = true;

  bool in_scene_ = false;
  bool presented_in_scene_ = false;  // a Present between BeginScene and EndScene
  GLuint attached_colour_ = ~0u, attached_depth_ = ~0u;
  GLenum attached_target_ = 0;
  GLint attached_level_ = -1;
  GLuint vao_ = 0, draw_fbo_ = 0, read_fbo_ = 0, samplers_[8] = {};
  GLuint present_program_ = 0, gamma_program_ = 0, gamma_tex_ = 0, presented_tex_ = 0;
  UINT presented_w_ = 0, presented_h_ = 0;
  // Present swaps the back buffer's texture with the presented one instead
  // of copying a whole frame; the back buffer's pixels then live in
  // presented_tex_ until the next use of the back buffer either overwrites
  // them all (a full clear) or needs them (they are copied back).
  bool back_in_presented_ = false;
  // A presented frame that ORVEX_SCREENSHOT has not kept yet (see Present).
  bool screenshot_due_ = false;
  std::unordered_map<std::string, Program> programs_;
  int program_builds_ = 0;
  friend class Surface;
};

// A colour texture of one level for a stand-alone surface or render target.
GLuint NewSurfaceTexture(const FormatInfo& format, UINT width, UINT height);

// The generated GLSL of a fixed-function state key.
struct FfpSources {
  std::string vertex, fragment;
};

}  // namespace d3d9
