// Surfaces, textures and buffers: CPU copies that are uploaded to GL on
// unlock, and read back from GL when rendering made them stale.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include <malloc.h>
#include <sys/mman.h>

#include "platform/d3d9/internal.h"
#include "platform/win32/win32.h"

namespace d3d9 {

namespace {
// From this size a CPU copy gets pages of its own (a 512 x 512 image of four
// bytes a pixel and up), in whole huge pages where the system grants them:
// a copy that is written costs a fault for 2 MiB, not one for every 4 KiB.
// The address sanitizer's builds keep every copy on its heap, where
// overruns are caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kOwnPages = SIZE_MAX;
#else
constexpr size_t kOwnPages = size_t(1) << 20;
#endif
constexpr size_t kHugePage = size_t(2) << 20;

size_t HugePages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// A mapping of whole huge pages on a huge page's boundary: one huge page
// more is mapped and what lies outside the aligned stretch is given back.
void* MapHugePages(size_t length) {
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  if (start > first) munmap(raw, start - first);
  if (const size_t tail = first + length + kHugePage - (start + length))
    munmap(reinterpret_cast<void*>(start + length), tail);
  madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

// The stretch reserved for start-up's large copies (ReserveLargeCopies):
// each copy takes the next whole huge pages of it, never handed out twice,
// so a copy's pages are still zero, and a freed copy gives its pages back
// to the system as one of its own would.
struct LargeCopies {
  std::mutex mutex;
  uintptr_t next = 0, end = 0;
};
LargeCopies& Reserved() {
  static LargeCopies* reserved = new LargeCopies;  // lives to the end
  return *reserved;
}

void* MapZeroed(size_t length) {
  {
    LargeCopies& reserved = Reserved();
    std::lock_guard lock(reserved.mutex);
    if (reserved.end - reserved.next >= length) {
      void* block = reinterpret_cast<void*>(reserved.next);
      reserved.next += length;
      return block;
    }
  }
  return MapHugePages(length);
}

}  // namespace

void* AllocateZeroed(size_t bytes) {
  void* p = nullptr;
  if (bytes >= kOwnPages) {
    p = MapZeroed(HugePages(bytes));
  } else {
    p = std::calloc(bytes ? bytes : 1, 1);
  }
  if (!p) throw std::bad_alloc();
  return p;
}

void ReserveLargeCopies(size_t bytes) {
  if (kOwnPages == SIZE_MAX || bytes == 0) return;  // every copy is on the heap
  bytes = HugePages(bytes);
  void* stretch = MapHugePages(bytes);
  if (!stretch) return;
  {
    LargeCopies& reserved = Reserved();
    std::lock_guard lock(reserved.mutex);
    reserved.next = reinterpret_cast<uintptr_t>(stretch);
    reserved.end = reserved.next + bytes;
  }
  win32::FaultInAhead(stretch, bytes);
}

void KeepFreedHeap() {
  constexpr int kMiB = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);  // the largest the allocator takes
  mallopt(M_TRIM_THRESHOLD, 512 * kMiB);
}

void FreeZeroed(void* block, size_t bytes) {
  if (!block) return;
  if (bytes >= kOwnPages)
    munmap(block, HugePages(bytes));
  else
    std::free(block);
}

ZeroedBytes::ZeroedBytes(const ZeroedBytes& other) : ZeroedBytes(other.size_) {
  if (size_) std::memcpy(data_, other.data_, size_);
}

ZeroedBytes& ZeroedBytes::operator=(const ZeroedBytes& other) {
  if (this == &other) return *this;
  if (size_ == other.size_) {
    // Same size (a render target read into its off-screen twin): in place.
    if (size_) std::memcpy(data_, other.data_, size_);
  } else {
    ZeroedBytes(other).swap(*this);
  }
  return *this;
}

void ZeroedBytes::Clear() {
  if (size_) std::memset(data_, 0, size_);
}

namespace {

GLenum CompressedFormat(D3DFORMAT f) {
  if (f == D3DFMT_DXT1) return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
  if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
  return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// Checks a rectangle against an image; block formats need block corners.
bool ValidRect(const Image& img, const RECT& r) {
  if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom) return false;
  if (UINT(r.right) > img.width || UINT(r.bottom) > img.height) return false;
  if (img.info->block_bytes) {
    if (r.left % 4 || r.top % 4) return false;
    if ((r.right % 4 && UINT(r.right) != img.width) ||
        (r.bottom % 4 && UINT(r.bottom) != img.height))
      return false;
  }
  return true;
}

size_t ByteOffset(const Image& img, UINT x, UINT y, UINT z) {
  const FormatInfo& f = *img.info;
  size_t row = f.block_bytes ? y / 4 : y;
  size_t col = f.block_bytes ? size_t(x / 4) * f.block_bytes : size_t(x) * f.bytes;
  return z * img.slice + row * img.pitch + col;
}

// At least n zero bytes, kept between calls (GL runs on one thread), so that
// new textures are cleared without a fresh block of pages each time.
const uint8_t* ZeroBytes(size_t n) {
  static std::vector<uint8_t> zeros;
  if (zeros.size() < n) zeros.resize(n, 0);
  return zeros.data();
}

// Render targets without alpha keep none, so a blend reading the
// destination's alpha sees 1 as on Direct3D; so do 32-bit pictures without
// alpha, whose CPU copies then go to GL as they are (GL drops their unused
// byte instead of a decoding pass setting it).
GLint ColourInternalFormat(const FormatInfo& f, bool render_target) {
  return !f.alpha && (render_target || f.format == D3DFMT_X8R8G8B8) ? GL_RGB8 : GL_RGBA8;
}

void AllocateGlImage(GLenum target, GLint level, const FormatInfo& f, UINT w, UINT h,
                     bool render_target) {
  size_t need = f.block_bytes ? RowBytes(f, w) * RowCount(f, h) : size_t(w) * h * 4;
  const uint8_t* zeros = ZeroBytes(need);
  if (f.block_bytes) {
    glCompressedTexImage2D(target, level, CompressedFormat(f.format), GLsizei(w), GLsizei(h),
                           0, GLsizei(need), zeros);
  } else if (f.depth) {
    glTexImage2D(target, level, GL_DEPTH24_STENCIL8, GLsizei(w), GLsizei(h), 0,
                 GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
  } else {
    glTexImage2D(target, level, ColourInternalFormat(f, render_target), GLsizei(w), GLsizei(h), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, zeros);
  }
}

void DecodeImage(const Image& img, const PALETTEENTRY* pal, std::vector<uint32_t>& out) {
  size_t n = size_t(img.width) * img.height * img.depth;
  out.resize(n);
  for (UINT z = 0; z < img.depth; ++z)
    for (UINT y = 0; y < img.height; ++y)
      DecodeRow(*img.info, img.cpu.data() + z * img.slice + y * img.pitch,
                out.data() + (size_t(z) * img.height + y) * img.width, img.width, pal);
}

// Hands out the device a resource belongs to, with a reference for the caller.
HRESULT HandOutDevice(Device* owner, IDirect3DDevice9** device) {
  if (!device || !owner) return D3DERR_INVALIDCALL;
  owner->AddRef();
  *device = owner;
  return D3D_OK;
}

}  // namespace

// ---- Surface ----------------------------------------------------------------

Surface::Surface(Device* device, UINT width, UINT height, const FormatInfo* format,
                 D3DPOOL pool, DWORD usage, int gl_kind, bool implicit)
    : pool_(pool), usage_(usage), implicit_(implicit) {
  device_ = device;
  own_image_.Allocate(format, width, height, 1);
  image_ = &own_image_;
  if (gl_kind) {
    device->MakeCurrent();
    tex_ = NewSurfaceTexture(*format, width, height);
  }
  device->Track(this);
}

GLuint NewSurfaceTexture(const FormatInfo& format, UINT width, UINT height) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  AllocateGlImage(GL_TEXTURE_2D, 0, format, width, height, true);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return tex;
}

Surface::Surface(TextureCore* owner, Image* image, GLenum target, GLint level)
    : owner_(owner), image_(image), target_(target), level_(level) {
  device_ = owner->device();
  pool_ = owner->pool();
  usage_ = owner->usage();
}

namespace {
SurfaceDcProvider g_dc_provider{};
}

Surface::~Surface() {
  // A context never given back goes with its surface.
  if (dc_ && g_dc_provider.release) g_dc_provider.release(dc_);
  if (!owner_) {
    if (device_) {
      device_->MakeCurrent();
      if (tex_) glDeleteTextures(1, &tex_);
      device_->Untrack(this);
    }
  }
}

HRESULT Surface::QueryInterface(REFIID, void** object) {
  if (object) *object = nullptr;
  return E_NOINTERFACE;
}
ULONG Surface::AddRef() { return owner_ ? owner_->CoreAddRef() : ++refs_; }
ULONG Surface::Release() {
  if (owner_) return owner_->CoreRelease();
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}
Device* Surface::owner_device() const { return owner_ ? owner_->device() : device_; }
GLuint Surface::gl_texture() const { return owner_ ? owner_->gl_texture() : tex_; }
bool Surface::gl_colour() const {
  return owner_device() && gl_texture() && !image_->info->depth && !image_->info->block_bytes;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
  return HandOutDevice(owner_device(), device);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {};
  desc->Format = image_->info->format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Width = image_->width;
  desc->Height = image_->height;
  return D3D_OK;
}

namespace {
// One conversion buffer kept between read-backs and uploads of surfaces
// whose CPU layout differs from GL's (GL runs on one thread).
std::vector<uint32_t>& SurfaceScratch() {
  static std::vector<uint32_t> argb;
  return argb;
}
}  // namespace

bool Surface::gl_layout_matches_cpu() const {
  if constexpr (std::endian::native != std::endian::little) return false;
  const D3DFORMAT f = image_->info->format;
  if (image_->depth != 1 || image_->pitch != size_t(image_->width) * 4) return false;
  // A stand-alone surface's GL image is a render target's: without an alpha
  // channel of its own it keeps none, so GL reads its alpha as opaque and
  // ignores the alpha bytes sent, as the CPU format does.
  return f == D3DFMT_A8R8G8B8 || (f == D3DFMT_X8R8G8B8 && !owner_);
}

void Surface::SyncToCpu() {
  Device* d = owner_device();
  if (!image_->gpu_newer || !d || !gl_colour()) return;
  d->MakeCurrent();
  d->KeepBackBuffer(this);
  const int w = int(image_->width), h = int(image_->height);
  if (gl_layout_matches_cpu()) {
    // GL's words are the CPU copy's pixels: read them in place.
    d->ReadPixels(gl_texture(), target_, level_, 0, 0, w, h,
                  reinterpret_cast<uint32_t*>(image_->cpu.data()));
  } else {
    std::vector<uint32_t>& argb = SurfaceScratch();
    argb.resize(size_t(w) * size_t(h));
    d->ReadPixels(gl_texture(), target_, level_, 0, 0, w, h, argb.data());
    for (UINT y = 0; y < image_->height; ++y)
      EncodeRow(*image_->info, argb.data() + size_t(y) * image_->width,
                image_->cpu.data() + y * image_->pitch, image_->width);
  }
  image_->gpu_newer = false;
}

void Surface::Upload() {
  if (owner_) {
    UINT face = target_ == GL_TEXTURE_2D ? 0 : UINT(target_ - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    owner_->UploadImage(face, UINT(level_));
    return;
  }
  if (!device_ || !tex_ || image_->info->depth) return;
  device_->MakeCurrent();
  device_->KeepBackBuffer(this, true);  // every pixel is sent below
  const void* pixels = image_->cpu.data();
  if (!gl_layout_matches_cpu()) {
    std::vector<uint32_t>& argb = SurfaceScratch();
    DecodeImage(*image_, nullptr, argb);
    pixels = argb.data();
  }
  glBindTexture(GL_TEXTURE_2D, tex_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(image_->width), GLsizei(image_->height),
                  GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
  image_->gpu_newer = false;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked || !owner_device() || locked_ || dc_ || is_depth()) return D3DERR_INVALIDCALL;
  RECT whole{0, 0, LONG(image_->width), LONG(image_->height)};
  RECT r = rect ? *rect : whole;
  if (!ValidRect(*image_, r)) return D3DERR_INVALIDCALL;
  if (owner_) {
    UINT face = target_ == GL_TEXTURE_2D ? 0 : UINT(target_ - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    D3DBOX box{UINT(r.left), UINT(r.top), UINT(r.right), UINT(r.bottom), 0, 1};
    void* bits = nullptr;
    HRESULT hr = owner_->LockImage(face, UINT(level_), box, flags, &bits);
    if (FAILED(hr)) return hr;
    locked->pBits = bits;
    locked->Pitch = INT(image_->pitch);
    locked_ = true;
    return D3D_OK;
  }
  // Even a discarding lock reads rendered pixels back: software drawing that
  // writes part of the back buffer must not wipe what was rendered around it.
  SyncToCpu();
  locked->pBits = image_->cpu.data() + ByteOffset(*image_, UINT(r.left), UINT(r.top), 0);
  locked->Pitch = INT(image_->pitch);
  locked_ = true;
  lock_flags_ = flags;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  if (owner_) {
    UINT face = target_ == GL_TEXTURE_2D ? 0 : UINT(target_ - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    return owner_->UnlockImage(face, UINT(level_));
  }
  if (!(lock_flags_ & D3DLOCK_READONLY)) Upload();
  return D3D_OK;
}

HRESULT Surface::GetDC(HDC* dc) {
  if (!dc) return D3DERR_INVALIDCALL;
  *dc = nullptr;
  D3DFORMAT f = image_->info->format;
  bool gdi_format = f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R8G8B8 ||
                    f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
  if (!gdi_format || !g_dc_provider.create) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT lr;
  HRESULT hr = LockRect(&lr, nullptr, 0);
  if (FAILED(hr)) return hr;
  HDC made = g_dc_provider.create(lr.pBits, lr.Pitch, image_->width, image_->height, f);
  if (!made) {
    UnlockRect();
    return D3DERR_INVALIDCALL;
  }
  dc_ = made;
  *dc = made;
  return D3D_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  if (!dc_ || dc != dc_) return D3DERR_INVALIDCALL;
  if (g_dc_provider.release) g_dc_provider.release(dc_);
  dc_ = nullptr;
  return UnlockRect();
}

SurfaceDcProvider SetSurfaceDcProvider(const SurfaceDcProvider* provider) {
  const SurfaceDcProvider previous = g_dc_provider;
  g_dc_provider = provider ? *provider : SurfaceDcProvider{};
  return previous;
}

void Surface::OnDeviceGone() {
  if (owner_) return;
  if (tex_) glDeleteTextures(1, &tex_);
  tex_ = 0;
  device_ = nullptr;
}

void Surface::OnReset() {
  if (owner_ || pool_ != D3DPOOL_DEFAULT || implicit_) return;
  image_->cpu.Clear();
  Upload();
}

// ---- Textures ---------------------------------------------------------------

TextureCore::TextureCore(Device* device, D3DRESOURCETYPE type, UINT width, UINT height,
                         UINT depth, UINT levels, DWORD usage, const FormatInfo* format,
                         D3DPOOL pool)
    : type_(type), width_(width), height_(height), depth_(depth), levels_(levels),
      faces_(type == D3DRTYPE_CUBETEXTURE ? 6 : 1), usage_(usage), format_(format),
      pool_(pool) {
  device_ = device;
  target_ = type == D3DRTYPE_CUBETEXTURE   ? GL_TEXTURE_CUBE_MAP
            : type == D3DRTYPE_VOLUMETEXTURE ? GL_TEXTURE_3D
                                             : GL_TEXTURE_2D;
  images_.resize(size_t(faces_) * levels_);
  lock_flags_.assign(images_.size(), 0);
  for (UINT face = 0; face < faces_; ++face)
    for (UINT l = 0; l < levels_; ++l)
      image(face, l)->Allocate(format, std::max(1u, width >> l), std::max(1u, height >> l),
                               std::max(1u, depth >> l));
  device->MakeCurrent();
  glGenTextures(1, &tex_);
  glBindTexture(target_, tex_);
  bool rt = usage & D3DUSAGE_RENDERTARGET;
  gl_storage_pending_ = type == D3DRTYPE_TEXTURE && levels_ == 1 && !rt && !format->depth && !format->block_bytes;
  for (UINT l = 0; l < levels_ && !gl_storage_pending_; ++l) {
    Image* img = image(0, l);
    if (target_ == GL_TEXTURE_3D) {
      size_t need = size_t(img->width) * img->height * img->depth * 4;
      glTexImage3D(GL_TEXTURE_3D, GLint(l), GL_RGBA8, GLsizei(img->width),
                   GLsizei(img->height), GLsizei(img->depth), 0, GL_BGRA,
                   GL_UNSIGNED_INT_8_8_8_8_REV, ZeroBytes(need));
    } else {
      for (UINT face = 0; face < faces_; ++face)
        AllocateGlImage(face_target(face), GLint(l), *format, img->width, img->height, rt);
    }
  }
  glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, GLint(levels_ - 1));
  if (type != D3DRTYPE_VOLUMETEXTURE) {
    for (UINT face = 0; face < faces_; ++face)
      for (UINT l = 0; l < levels_; ++l)
        surfaces_.push_back(
            std::make_unique<Surface>(this, image(face, l), face_target(face), GLint(l)));
  }
  device->Track(this);
}

TextureCore::~TextureCore() {
  surfaces_.clear();
  if (device_) {
    device_->MakeCurrent();
    glDeleteTextures(1, &tex_);
    device_->Untrack(this);
  }
}

GLenum TextureCore::face_target(UINT face) const {
  return target_ == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                        : target_;
}

void TextureCore::OnDeviceGone() {
  if (tex_) glDeleteTextures(1, &tex_);
  tex_ = 0;
  device_ = nullptr;
  for (auto& s : surfaces_) s->set_device(nullptr);
}

void TextureCore::OnReset() {
  if (pool_ != D3DPOOL_DEFAULT) return;
  for (UINT face = 0; face < faces_; ++face)
    for (UINT l = 0; l < levels_; ++l) {
      image(face, l)->cpu.Clear();
      UploadImage(face, l);
    }
}

GLuint TextureCore::gl_texture() const {
  if (gl_storage_pending_) DefineGlStorage(nullptr);
  return tex_;
}

void TextureCore::DefineGlStorage(const void* pixels) const {
  gl_storage_pending_ = false;
  if (!device_ || !tex_) return;
  device_->MakeCurrent();
  glBindTexture(target_, tex_);
  glTexImage2D(target_, 0, ColourInternalFormat(*format_, false), GLsizei(width_), GLsizei(height_), 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV,
               pixels ? pixels : ZeroBytes(size_t(width_) * height_ * 4));
}

bool TextureCore::LockedAny() const {
  for (uint8_t f : lock_flags_)
    if (f) return true;
  return false;
}

void TextureCore::UploadImage(UINT face, UINT level, const D3DBOX* box) {
  if (!device_) return;
  Image& img = *image(face, level);
  device_->MakeCurrent();
  const PALETTEENTRY* pal = nullptr;
  if (format_->paletted) {
    int slot;
    uint64_t version;
    pal = device_->CurrentPalette(&slot, &version);
    palette_slot_ = slot;
    palette_version_ = version;
  }
  glBindTexture(target_, tex_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const bool part = box && target_ != GL_TEXTURE_3D && !format_->block_bytes && box->Right > box->Left &&
                    box->Bottom > box->Top && (box->Right - box->Left < img.width || box->Bottom - box->Top < img.height);
  if (gl_storage_pending_ && part) DefineGlStorage(nullptr);
  // The whole of a 2D level: its storage's first pixels, or new ones.
  const auto send = [&](const void* pixels) {
    if (gl_storage_pending_)
      DefineGlStorage(pixels);
    else
      glTexSubImage2D(face_target(face), GLint(level), 0, 0, GLsizei(img.width), GLsizei(img.height), GL_BGRA,
                      GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
  };
  if (format_->block_bytes) {
    glCompressedTexSubImage2D(face_target(face), GLint(level), 0, 0, GLsizei(img.width),
                              GLsizei(img.height), CompressedFormat(format_->format),
                              GLsizei(img.cpu.size()), img.cpu.data());
  } else if (part && !format_->depth) {
    // Only the locked area. Sprites are written into a shared work texture
    // and sent again at every draw: pixels already in GL's layout go straight
    // from the CPU copy's rows, others are decoded row by row into a buffer
    // kept between uploads (no allocation per draw).
    const UINT w = box->Right - box->Left, h = box->Bottom - box->Top;
    const uint8_t* first = img.cpu.data() + size_t(box->Top) * img.pitch + size_t(box->Left) * img.info->bytes;
    if (format_->format == D3DFMT_A8R8G8B8 && img.pitch % 4 == 0) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(img.pitch / 4));
      glTexSubImage2D(face_target(face), GLint(level), GLint(box->Left), GLint(box->Top), GLsizei(w), GLsizei(h),
                      GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, first);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
      std::vector<uint32_t>& argb = SurfaceScratch();
      argb.resize(size_t(w) * h);
      for (UINT y = 0; y < h; ++y)
        DecodeRow(*img.info, first + size_t(y) * img.pitch, argb.data() + size_t(y) * w, w, pal);
      glTexSubImage2D(face_target(face), GLint(level), GLint(box->Left), GLint(box->Top), GLsizei(w), GLsizei(h),
                      GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
    }
  } else if (format_->format == D3DFMT_A8R8G8B8 ||
             (format_->format == D3DFMT_X8R8G8B8 && target_ != GL_TEXTURE_3D)) {
    // The pixels are already in GL's layout: no decoded copy.
    if (target_ == GL_TEXTURE_3D)
      glTexSubImage3D(GL_TEXTURE_3D, GLint(level), 0, 0, 0, GLsizei(img.width), GLsizei(img.height),
                      GLsizei(img.depth), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, img.cpu.data());
    else
      send(img.cpu.data());
  } else if (!format_->depth) {
    std::vector<uint32_t>& argb = SurfaceScratch();
    DecodeImage(img, pal, argb);
    if (target_ == GL_TEXTURE_3D)
      glTexSubImage3D(GL_TEXTURE_3D, GLint(level), 0, 0, 0, GLsizei(img.width),
                      GLsizei(img.height), GLsizei(img.depth), GL_BGRA,
                      GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
    else
      send(argb.data());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  img.gpu_newer = false;
}

void TextureCore::RefreshPalette() {
  if (!format_->paletted || !device_) return;
  int slot;
  uint64_t version;
  device_->CurrentPalette(&slot, &version);
  if (slot == palette_slot_ && version == palette_version_) return;
  for (UINT face = 0; face < faces_; ++face)
    for (UINT l = 0; l < levels_; ++l) UploadImage(face, l);
}

HRESULT TextureCore::LockImage(UINT face, UINT level, const D3DBOX& box, DWORD flags,
                               void** bits) {
  if (!ValidLevel(face, level) || format_->depth) return D3DERR_INVALIDCALL;
  size_t index = size_t(face) * levels_ + level;
  if (lock_flags_[index]) return D3DERR_INVALIDCALL;
  Image& img = *image(face, level);
  if (img.gpu_newer) surfaces_[index]->SyncToCpu();  // rendered pixels, discard or not
  *bits = img.cpu.data() + ByteOffset(img, box.Left, box.Top, box.Front);
  lock_flags_[index] = uint8_t(1 | ((flags & D3DLOCK_READONLY) ? 2 : 0));
  if (lock_boxes_.size() < lock_flags_.size()) lock_boxes_.resize(lock_flags_.size());
  lock_boxes_[index] = box;
  return D3D_OK;
}

HRESULT TextureCore::UnlockImage(UINT face, UINT level) {
  if (!ValidLevel(face, level)) return D3DERR_INVALIDCALL;
  size_t index = size_t(face) * levels_ + level;
  uint8_t f = lock_flags_[index];
  if (!f) return D3DERR_INVALIDCALL;
  lock_flags_[index] = 0;
  if (!(f & 2)) UploadImage(face, level, index < lock_boxes_.size() ? &lock_boxes_[index] : nullptr);
  return D3D_OK;
}

namespace {

template <class I>
class TextureImpl : public win32::CRefCounted<I>, public TextureCore {
 public:
  using TextureCore::TextureCore;
  ULONG CoreAddRef() override { return this->AddRef(); }
  ULONG CoreRelease() override { return this->Release(); }
  IDirect3DBaseTexture9* AsBase() override { return this; }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    return HandOutDevice(device_, device);
  }
  D3DRESOURCETYPE GetType() override { return type_; }
  DWORD GetLevelCount() override { return levels_; }

 protected:
  HRESULT Desc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= levels_) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = format_->format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = images_[level].width;
    desc->Height = images_[level].height;
    return D3D_OK;
  }
  HRESULT Lock2D(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                 DWORD flags) {
    if (!locked || !ValidLevel(face, level)) return D3DERR_INVALIDCALL;
    Image& img = *image(face, level);
    RECT whole{0, 0, LONG(img.width), LONG(img.height)};
    RECT r = rect ? *rect : whole;
    if (!ValidRect(img, r)) return D3DERR_INVALIDCALL;
    D3DBOX box{UINT(r.left), UINT(r.top), UINT(r.right), UINT(r.bottom), 0, 1};
    void* bits = nullptr;
    HRESULT hr = LockImage(face, level, box, flags, &bits);
    if (FAILED(hr)) return hr;
    locked->pBits = bits;
    locked->Pitch = INT(img.pitch);
    return D3D_OK;
  }
};

class Texture2D final : public TextureImpl<IDirect3DTexture9> {
 public:
  using TextureImpl::TextureImpl;
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return Desc(level, desc); }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
    if (!surface || level >= levels_) return D3DERR_INVALIDCALL;
    AddRef();
    *surface = surfaces_[level].get();
    return D3D_OK;
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override {
    return Lock2D(0, level, locked, rect, flags);
  }
  HRESULT UnlockRect(UINT level) override { return UnlockImage(0, level); }
};

class CubeTexture final : public TextureImpl<IDirect3DCubeTexture9> {
 public:
  using TextureImpl::TextureImpl;
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return Desc(level, desc); }
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                            IDirect3DSurface9** surface) override {
    if (!surface || face >= 6 || level >= levels_) return D3DERR_INVALIDCALL;
    AddRef();
    *surface = surfaces_[size_t(face) * levels_ + level].get();
    return D3D_OK;
  }
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked,
                   const RECT* rect, DWORD flags) override {
    return Lock2D(face, level, locked, rect, flags);
  }
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override {
    return UnlockImage(face, level);
  }
};

class VolumeTexture final : public TextureImpl<IDirect3DVolumeTexture9> {
 public:
  using TextureImpl::TextureImpl;
  HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override {
    if (!desc || level >= levels_) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = format_->format;
    desc->Type = D3DRTYPE_VOLUME;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = images_[level].width;
    desc->Height = images_[level].height;
    desc->Depth = images_[level].depth;
    return D3D_OK;
  }
  HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override {
    if (!locked || !ValidLevel(0, level)) return D3DERR_INVALIDCALL;
    Image& img = *image(0, level);
    D3DBOX b = box ? *box : D3DBOX{0, 0, img.width, img.height, 0, img.depth};
    if (b.Left >= b.Right || b.Top >= b.Bottom || b.Front >= b.Back || b.Right > img.width ||
        b.Bottom > img.height || b.Back > img.depth)
      return D3DERR_INVALIDCALL;
    void* bits = nullptr;
    HRESULT hr = LockImage(0, level, b, flags, &bits);
    if (FAILED(hr)) return hr;
    locked->pBits = bits;
    locked->RowPitch = INT(img.pitch);
    locked->SlicePitch = INT(img.slice);
    return D3D_OK;
  }
  HRESULT UnlockBox(UINT level) override { return UnlockImage(0, level); }
};

UINT FullChain(UINT w, UINT h, UINT d) {
  UINT m = std::max(w, std::max(h, d)), n = 1;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

bool ValidPool(D3DPOOL pool) { return pool <= D3DPOOL_SCRATCH; }

}  // namespace

// ---- Buffers ----------------------------------------------------------------

BufferCore::BufferCore(Device* device, UINT length, DWORD usage, D3DPOOL pool)
    : cpu_(length, 0), usage_(usage), pool_(pool) {
  device_ = device;
  device->MakeCurrent();
  glGenBuffers(1, &buf_);
  glBindBuffer(GL_ARRAY_BUFFER, buf_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(length), cpu_.data(),
               (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  device->Track(this);
}

BufferCore::~BufferCore() {
  if (device_) {
    device_->MakeCurrent();
    glDeleteBuffers(1, &buf_);
    device_->Untrack(this);
  }
}

void BufferCore::OnDeviceGone() {
  if (buf_) glDeleteBuffers(1, &buf_);
  buf_ = 0;
  device_ = nullptr;
}

void BufferCore::OnReset() {
  if (pool_ != D3DPOOL_DEFAULT) return;
  std::fill(cpu_.begin(), cpu_.end(), 0);
  glBindBuffer(GL_ARRAY_BUFFER, buf_);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(cpu_.size()), cpu_.data());
}

HRESULT BufferCore::DoLock(UINT offset, UINT size, void** data, DWORD) {
  if (!data || !device_) return D3DERR_INVALIDCALL;
  *data = nullptr;
  size_t length = cpu_.size();
  if (offset > length) return D3DERR_INVALIDCALL;
  size_t end = size == 0 ? length : size_t(offset) + size;
  if (end > length) return D3DERR_INVALIDCALL;
  if (lock_count_ == 0) dirty_begin_ = dirty_end_ = 0;
  if (dirty_end_ == dirty_begin_) {
    dirty_begin_ = offset;
    dirty_end_ = end;
  } else {
    dirty_begin_ = std::min<size_t>(dirty_begin_, offset);
    dirty_end_ = std::max(dirty_end_, end);
  }
  ++lock_count_;
  *data = cpu_.data() + offset;
  return D3D_OK;
}

HRESULT BufferCore::DoUnlock() {
  if (lock_count_ == 0) return D3DERR_INVALIDCALL;
  if (--lock_count_ == 0 && dirty_end_ > dirty_begin_ && device_) {
    device_->MakeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, buf_);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(dirty_begin_), GLsizeiptr(dirty_end_ - dirty_begin_),
                    cpu_.data() + dirty_begin_);
  }
  return D3D_OK;
}

namespace {

template <class I, class Desc>
class BufferImpl : public win32::CRefCounted<I>, public BufferCore {
 public:
  BufferImpl(Device* device, UINT length, DWORD usage, D3DPOOL pool, DWORD format)
      : BufferCore(device, length, usage, pool), format_(format) {}
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    return HandOutDevice(device_, device);
  }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return DoLock(offset, size, data, flags);
  }
  HRESULT Unlock() override { return DoUnlock(); }
  HRESULT GetDesc(Desc* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Type = this->GetType();
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = length();
    if constexpr (std::is_same_v<Desc, D3DVERTEXBUFFER_DESC>) {
      desc->Format = D3DFMT_UNKNOWN;  // "vertex data"
      desc->FVF = format_;
    } else {
      desc->Format = format_;
    }
    return D3D_OK;
  }

 protected:
  DWORD format_;
};

class VertexBuffer final : public BufferImpl<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> {
 public:
  using BufferImpl::BufferImpl;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
};
class IndexBuffer final : public BufferImpl<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> {
 public:
  using BufferImpl::BufferImpl;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
};

// Sizes above this are refused as out of memory rather than attempted.
constexpr UINT kMaxEdge = 8192;
constexpr UINT kMaxBuffer = 256u << 20;

}  // namespace

// ---- Device creation calls ----------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                              D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                              HANDLE*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  const FormatInfo* f = FindFormat(format);
  if (!f || !ValidPool(pool) || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  if (width > kMaxEdge || height > kMaxEdge) return D3DERR_OUTOFVIDEOMEMORY;
  if ((usage & D3DUSAGE_RENDERTARGET) && (!f->renderable || pool != D3DPOOL_DEFAULT))
    return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0 && !f->depth) return D3DERR_INVALIDCALL;
  if (f->depth && !(usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
  UINT full = FullChain(width, height, 1);
  if (levels == 0 || levels > full) levels = full;
  if (f->block_bytes) levels = std::min(levels, full);
  MakeCurrent();
  *texture = new Texture2D(this, D3DRTYPE_TEXTURE, width, height, 1, levels, usage, f, pool);
  return D3D_OK;
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                    DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DVolumeTexture9** texture, HANDLE*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  const FormatInfo* f = FindFormat(format);
  if (!f || !ValidPool(pool) || !width || !height || !depth || f->depth || f->block_bytes ||
      (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    return D3DERR_INVALIDCALL;
  if (width > 1024 || height > 1024 || depth > 1024 ||
      uint64_t(width) * height * depth > (64u << 20))
    return D3DERR_OUTOFVIDEOMEMORY;
  UINT full = FullChain(width, height, depth);
  if (levels == 0 || levels > full) levels = full;
  MakeCurrent();
  *texture =
      new VolumeTexture(this, D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, f, pool);
  return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DCubeTexture9** texture, HANDLE*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  const FormatInfo* f = FindFormat(format);
  if (!f || !ValidPool(pool) || edge == 0 || f->depth || (usage & D3DUSAGE_DEPTHSTENCIL))
    return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && !f->renderable) return D3DERR_INVALIDCALL;
  if (edge > kMaxEdge) return D3DERR_OUTOFVIDEOMEMORY;
  UINT full = FullChain(edge, edge, 1);
  if (levels == 0 || levels > full) levels = full;
  MakeCurrent();
  *texture = new CubeTexture(this, D3DRTYPE_CUBETEXTURE, edge, edge, 1, levels, usage, f, pool);
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || !ValidPool(pool)) return D3DERR_INVALIDCALL;
  if (length > kMaxBuffer) return D3DERR_OUTOFVIDEOMEMORY;
  MakeCurrent();
  *buffer = new VertexBuffer(this, length, usage, pool, fvf);
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || !ValidPool(pool) ||
      (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  if (length > kMaxBuffer) return D3DERR_OUTOFVIDEOMEMORY;
  MakeCurrent();
  *buffer = new IndexBuffer(this, length, usage, pool, format);
  return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                          IDirect3DSurface9** surface, HANDLE*) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  const FormatInfo* f = FindFormat(format);
  if (!f || !f->depth || !width || !height) return D3DERR_INVALIDCALL;
  if (width > kMaxEdge || height > kMaxEdge) return D3DERR_OUTOFVIDEOMEMORY;
  *surface = new Surface(this, width, height, f, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, 2,
                         false);
  return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DSurface9** surface,
                                            HANDLE*) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  const FormatInfo* f = FindFormat(format);
  if (!f || f->depth || !width || !height || pool == D3DPOOL_MANAGED || !ValidPool(pool))
    return D3DERR_INVALIDCALL;
  if (width > kMaxEdge || height > kMaxEdge) return D3DERR_OUTOFVIDEOMEMORY;
  *surface = new Surface(this, width, height, f, pool, 0, 0, false);
  return D3D_OK;
}

}  // namespace d3d9
