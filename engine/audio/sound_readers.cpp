// Sound file readers over the file manager.
#include "engine/audio/sound_readers.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "engine/audio/audio_seams.h"
#include "engine/base/byte_order.h"
#include "engine/files/file_manager.h"

namespace {

constexpr FOURCC kFast = mmioFOURCC('F', 'A', 'S', 'T');

// ---- Byte access to an open handle of the file manager -------------------

CFileHandleRecord* EntryOf(int32_t handle) {
  CFileManager* files = audio::GetFileManager();
  if (!files || handle <= 0) return nullptr;
  CFileHandleRecord* record = files->GetFileEntry(handle);
  if (!record || (!record->file && !(record->archive && record->entry > 0))) return nullptr;
  return record;
}

// Bytes read, or -1 when the handle has no entry or the read failed.
int64_t ReadBytes(CFileHandleRecord* r, void* buffer, size_t count) {
  if (!r) return -1;
  if (r->file) return static_cast<int64_t>(win32::fread(buffer, 1, count, r->file));
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (count > 0) {
    const int32_t part = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
    int32_t got = 0;
    if (r->archive->Read(r->entry, out, part, &got) != 1) return total > 0 ? total : -1;
    total += got;
    out += got;
    count -= static_cast<size_t>(part);
    if (got < part) break;
  }
  return total;
}

// Origin 0 start, 1 current, 2 end (end plus the offset, for disk files and
// archive entries alike).
bool SeekBytes(CFileHandleRecord* r, LONG offset, int origin) {
  if (!r || origin < 0 || origin > 2) return false;
  if (r->file) return win32::fseek(r->file, offset, origin) == 0;
  // The archive counts its third origin backwards from the end.
  const int32_t archiveOffset = origin == 2 ? -offset : offset;
  return r->archive->Seek(r->entry, archiveOffset, origin) == 1;
}

LONG TellBytes(CFileHandleRecord* r) {
  if (!r) return -1;
  if (r->file) return win32::ftell(r->file);
  return r->archive->Tell(r->entry);
}

bool AtEnd(CFileHandleRecord* r) {
  if (!r) return true;
  if (r->file) return win32::feof(r->file) != 0;
  return r->archive->Eof(r->entry) == 1;
}

LONG SizeOf(CFileHandleRecord* r) {
  if (!r) return -1;
  if (r->file) {
    const LONG at = win32::ftell(r->file);
    if (at < 0 || win32::fseek(r->file, 0, SEEK_END) != 0) return -1;
    const LONG size = win32::ftell(r->file);
    win32::fseek(r->file, at, SEEK_SET);
    return size;
  }
  return r->archive->GetSize(r->entry);
}

// Opens for binary reading; a failed open releases its handle at once.
bool OpenFile(const char* path, int32_t* handle) {
  *handle = 0;
  CFileManager* files = audio::GetFileManager();
  if (!files || !path) return false;
  int32_t h = 0;
  if (!files->Open(&h, path, "rb")) {
    if (h > 0) files->Close(h);
    return false;
  }
  *handle = h;
  return true;
}

void CloseFile(int32_t* handle) {
  if (*handle > 0) {
    if (CFileManager* files = audio::GetFileManager()) files->Close(*handle);
  }
  *handle = 0;
}

struct FileNameParts {
  std::string head;       // drive and folder
  std::string base;       // name without extension
  std::string extension;  // with its dot; empty when none
};

FileNameParts SplitName(const std::string& path) {
  FileNameParts parts;
  const size_t slash = path.find_last_of("\\/");
  const size_t nameStart = slash == std::string::npos ? (path.size() >= 2 && path[1] == ':' ? 2 : 0) : slash + 1;
  parts.head = path.substr(0, nameStart);
  const std::string file = path.substr(nameStart);
  const size_t dot = file.find_last_of('.');
  parts.base = dot == std::string::npos ? file : file.substr(0, dot);
  if (dot != std::string::npos) parts.extension = file.substr(dot);
  return parts;
}

std::mutex& FastLock() {
  static std::mutex lock;
  return lock;
}
int32_t g_fastUsers = 0;

}  // namespace

// ---------------------------------------------------------------------------
// FAST IO procedure

LRESULT FastIOProc(LPSTR infoText, UINT message, LPARAM p1, LPARAM p2) {
  auto* info = reinterpret_cast<MMIOINFO*>(infoText);
  if (!info) return -1;
  auto handle = static_cast<int32_t>(info->adwInfo[0]);
  switch (message) {
    case MMIOM_OPEN: {
      const char* compound = reinterpret_cast<const char*>(p1);
      if (!compound) return MMIOERR_CANNOTOPEN;
      FileNameParts parts = SplitName(compound);
      // ".FAST+wav": the dot, FAST and the plus sign go.
      if (parts.extension.size() < 6) return MMIOERR_CANNOTOPEN;
      const std::string original = parts.head + parts.base + "." + parts.extension.substr(6);
      int32_t opened = 0;
      if (!OpenFile(original.c_str(), &opened)) return MMIOERR_CANNOTOPEN;
      info->adwInfo[0] = static_cast<DWORD_PTR>(static_cast<uint32_t>(opened));
      info->adwInfo[1] = reinterpret_cast<DWORD_PTR>(audio::GetFileManager());
      info->lDiskOffset = TellBytes(EntryOf(opened));
      return 0;
    }
    case MMIOM_READ: {
      auto* buffer = reinterpret_cast<char*>(p1);
      if (!buffer || p2 <= 0) return 0;
      CFileHandleRecord* r = EntryOf(handle);
      const int64_t got = ReadBytes(r, buffer, static_cast<size_t>(p2));
      info->lDiskOffset = TellBytes(r);
      if (got < 0 || AtEnd(r)) return 0;
      return static_cast<LRESULT>(got);
    }
    case MMIOM_SEEK: {
      CFileHandleRecord* r = EntryOf(handle);
      if (p2 < 0 || p2 > 2 || !SeekBytes(r, static_cast<LONG>(p1), static_cast<int>(p2))) return -1;
      info->lDiskOffset = TellBytes(r);
      return info->lDiskOffset;
    }
    case MMIOM_CLOSE: {
      info->lDiskOffset = TellBytes(EntryOf(handle));
      CloseFile(&handle);
      info->adwInfo[0] = 0;
      return 0;
    }
    default:
      return -1;
  }
}

void AcquireFastIOProc() {
  std::lock_guard lock(FastLock());
  if (g_fastUsers++ == 0) mmioInstallIOProcA(kFast, &FastIOProc, MMIO_INSTALLPROC);
}

void ReleaseFastIOProc() {
  std::lock_guard lock(FastLock());
  if (g_fastUsers <= 0) return;
  if (--g_fastUsers == 0) mmioInstallIOProcA(kFast, nullptr, MMIO_REMOVEPROC);
}

int32_t GetFastIOProcUsers() {
  std::lock_guard lock(FastLock());
  return g_fastUsers;
}

// ---------------------------------------------------------------------------
// WAV

WavReaderContext::~WavReaderContext() {
  if (handle) mmioClose(handle, 0);
}

std::string WavReader::MakeFastName(const char* path) {
  FileNameParts parts = SplitName(path ? path : "");
  std::string name = parts.head + parts.base + ".FAST+";
  if (!parts.extension.empty()) name += parts.extension.substr(1);
  return name;
}

BOOL WavReader::Open(const char* path, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* user) {
  auto* c = static_cast<WavReaderContext*>(user);
  if (!c || !path || !dataSize || !rate || !bits || !channels) return 0;
  if (c->handle) {
    mmioClose(c->handle, 0);
    c->handle = nullptr;
  }
  // Each load holds one use of the procedure for its duration.
  AcquireFastIOProc();
  std::string name = MakeFastName(path);
  c->handle = mmioOpenA(name.data(), nullptr, MMIO_READ);
  ReleaseFastIOProc();
  if (!c->handle) return 0;
  auto fail = [c] {
    mmioClose(c->handle, 0);
    c->handle = nullptr;
    return 0;
  };
  c->riff = MMCKINFO{};
  c->riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(c->handle, &c->riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return fail();
  c->chunk = MMCKINFO{};
  c->chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(c->handle, &c->chunk, &c->riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail();
  c->fmtSize = c->chunk.cksize;
  // The block holds 32 bytes: a larger chunk gives its first 32; a chunk too
  // small for the rate, bits and channels is refused.
  if (c->fmtSize < 16) return fail();
  const LONG want = static_cast<LONG>(std::min<DWORD>(c->fmtSize, sizeof c->format));
  std::memset(c->format, 0, sizeof c->format);
  if (mmioRead(c->handle, reinterpret_cast<char*>(c->format), want) != want) return fail();
  if (mmioAscend(c->handle, &c->chunk, 0) != MMSYSERR_NOERROR) return fail();
  c->chunk = MMCKINFO{};
  c->chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(c->handle, &c->chunk, &c->riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail();
  c->dataSize = c->chunk.cksize;
  if (c->dataSize == 0) return fail();
  // A data chunk that claims more than the file holds could never be read
  // whole: refuse it before the library allocates for it.
  const LONG end = mmioSeek(c->handle, 0, SEEK_END);
  if (end < 0 || static_cast<uint64_t>(c->chunk.dwDataOffset) + c->dataSize > static_cast<uint64_t>(end)) return fail();
  if (mmioSeek(c->handle, static_cast<LONG>(c->chunk.dwDataOffset), SEEK_SET) != static_cast<LONG>(c->chunk.dwDataOffset))
    return fail();
  *dataSize = c->dataSize;
  *channels = LoadLe16(c->format + 2);
  *rate = LoadLe32(c->format + 4);
  *bits = LoadLe16(c->format + 14);
  return 1;
}

BOOL WavReader::Read(void* destination, DWORD count, void* user) {
  auto* c = static_cast<WavReaderContext*>(user);
  if (!c || !c->handle || !destination || count > static_cast<DWORD>(INT32_MAX)) return 0;
  const LONG n = static_cast<LONG>(count);
  return mmioRead(c->handle, static_cast<char*>(destination), n) == n ? 1 : 0;
}

LONG WavReader::Seek(LONG offset, DWORD kind, void* user) {
  auto* c = static_cast<WavReaderContext*>(user);
  if (!c || !c->handle) return 0;
  switch (kind) {
    case 1: return mmioSeek(c->handle, offset, SEEK_SET);
    case 2: return mmioSeek(c->handle, offset, SEEK_CUR);
    case 4: return mmioSeek(c->handle, offset, SEEK_END);
    default: return -1;
  }
}

BOOL WavReader::Close(void* user) {
  auto* c = static_cast<WavReaderContext*>(user);
  if (!c) return 0;
  if (c->handle) mmioClose(c->handle, 0);
  c->handle = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------
// Ogg Vorbis

OggReaderContext::~OggReaderContext() { OggReader::Close(this); }

size_t OggReader::IoRead(void* destination, size_t itemSize, size_t itemCount, void* source) {
  const size_t bytes = itemSize * itemCount;
  if (!source || !destination || bytes == 0) {
    errno = 0;
    return 0;
  }
  CFileHandleRecord* r = EntryOf(*static_cast<int32_t*>(source));
  const int64_t got = ReadBytes(r, destination, bytes);
  if (got > 0) {
    errno = 0;
    return static_cast<size_t>(got) / itemSize;
  }
  errno = (r && AtEnd(r)) ? 0 : 1;
  return 0;
}

int OggReader::IoSeek(void* source, int64_t offset, int whence) {
  if (!source) return -1;
  CFileHandleRecord* r = EntryOf(*static_cast<int32_t*>(source));
  const auto low = static_cast<LONG>(static_cast<int32_t>(static_cast<uint32_t>(offset)));
  return SeekBytes(r, low, whence) ? 0 : -1;
}

int OggReader::IoClose(void* source) {
  if (source) {
    int32_t handle = *static_cast<int32_t*>(source);
    CloseFile(&handle);
  }
  return 0;
}

long OggReader::IoTell(void* source) {
  if (!source) return -1;
  return TellBytes(EntryOf(*static_cast<int32_t*>(source)));
}

BOOL OggReader::Open(const char* path, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* user) {
  auto* c = static_cast<OggReaderContext*>(user);
  if (!c || !path || !dataSize || !rate || !bits || !channels) return 0;
  Close(c);
  if (!OpenFile(path, &c->handle)) return 0;
  auto* vf = new (std::nothrow) OggVorbis_File;
  if (!vf) {
    CloseFile(&c->handle);
    return 0;
  }
  const ov_callbacks callbacks = {
      [](void* d, size_t s, size_t n, void* src) { return IoRead(d, s, n, src); },
      [](void* src, ogg_int64_t off, int whence) { return IoSeek(src, off, whence); },
      [](void* src) { return IoClose(src); },
      [](void* src) { return IoTell(src); },
  };
  if (ov_open_callbacks(&c->handle, vf, nullptr, 0, callbacks) < 0) {
    // The decoder does not close its source when it cannot open it.
    delete vf;
    CloseFile(&c->handle);
    return 0;
  }
  c->decoder = vf;
  c->openPosition = static_cast<LONG>(ov_raw_tell(vf));
  vorbis_info* info = ov_info(vf, -1);
  const ogg_int64_t frames = ov_pcm_total(vf, -1);
  if (!info || info->channels <= 0 || info->rate <= 0 || frames <= 0 ||
      frames * info->channels * 2 > static_cast<ogg_int64_t>(INT32_MAX)) {
    Close(c);
    return 0;
  }
  *rate = static_cast<DWORD>(info->rate);
  *channels = static_cast<DWORD>(info->channels);
  *bits = 16;
  *dataSize = static_cast<DWORD>(frames * info->channels * 2);
  return 1;
}

BOOL OggReader::Read(void* destination, DWORD count, void* user) {
  auto* c = static_cast<OggReaderContext*>(user);
  if (!c || !c->decoder || !destination) return 0;
  auto* vf = static_cast<OggVorbis_File*>(c->decoder);
  auto* out = static_cast<char*>(destination);
  DWORD done = 0;
  while (done < count) {
    int section = 0;
    const int want = static_cast<int>(std::min<DWORD>(count - done, 1u << 20));
    const long got = ov_read(vf, out + done, want, 0, 2, 1, &section);
    if (got <= 0) return 0;
    done += static_cast<DWORD>(got);
  }
  return 1;
}

LONG OggReader::Seek(LONG offset, DWORD kind, void* user) {
  auto* c = static_cast<OggReaderContext*>(user);
  if (!c || !c->decoder) return 0;
  auto* vf = static_cast<OggVorbis_File*>(c->decoder);
  ogg_int64_t target;
  switch (kind) {
    case 1: target = offset; break;
    case 2: target = ov_raw_tell(vf) + offset; break;
    case 4: target = ov_raw_total(vf, -1) + offset; break;
    default: return -1;
  }
  // The decoder's raw position after open is where it stopped scanning the
  // file, not where the samples begin: asking for it must not move the
  // decoder, and going back to it (a loop) starts the samples again from the
  // first one.
  if (kind == 2 && offset == 0) return static_cast<LONG>(target);
  if (target == c->openPosition) return ov_raw_seek(vf, 0) == 0 ? c->openPosition : 0;
  if (ov_raw_seek(vf, target) != 0) return 0;
  return static_cast<LONG>(ov_raw_tell(vf));
}

BOOL OggReader::Close(void* user) {
  auto* c = static_cast<OggReaderContext*>(user);
  if (!c) return 0;
  if (auto* vf = static_cast<OggVorbis_File*>(c->decoder)) {
    ov_clear(vf);  // closes the file through IoClose
    delete vf;
    c->decoder = nullptr;
  }
  CloseFile(&c->handle);
  return 1;
}

// ---------------------------------------------------------------------------
// ADPCM

namespace {
// The decoded size a header may claim: never more than its codes cover, so a
// damaged header cannot make the library allocate for samples that are not
// there.
uint32_t CoveredSize(uint32_t claimed, uint64_t fileSize, int stereo) {
  const uint64_t codes = fileSize > ADPCM_HEADER_SIZE ? fileSize - ADPCM_HEADER_SIZE : 0;
  const uint64_t bytes = codes * 4;  // one code byte holds two 16-bit samples
  return static_cast<uint32_t>(std::min<uint64_t>(claimed, bytes)) & (stereo ? ~3u : ~1u);
}
}  // namespace

ApcBufferedContext::~ApcBufferedContext() { CloseFile(&handle); }
ApcStreamContext::~ApcStreamContext() { CloseFile(&handle); }

BOOL ApcReader::Open(const char* path, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* user) {
  auto* c = static_cast<ApcBufferedContext*>(user);
  if (!c || !path || !dataSize || !rate || !bits || !channels) return 0;
  CloseFile(&c->handle);
  c->image.reset();
  if (!OpenFile(path, &c->handle)) return 0;
  auto fail = [c] {
    CloseFile(&c->handle);
    c->image.reset();
    return 0;
  };
  CFileHandleRecord* r = EntryOf(c->handle);
  const LONG size = SizeOf(r);
  if (size < 0) return fail();
  c->fileSize = static_cast<uint32_t>(size);
  c->image.reset(new (std::nothrow) uint8_t[c->fileSize + 1]);
  if (!c->image) return fail();
  if (ReadBytes(r, c->image.get(), c->fileSize) != static_cast<int64_t>(c->fileSize)) return fail();
  uint32_t pcm = 0;
  int frequency = 0, stereo = 0;
  if (Adpcm_ReadHeaderSized(c->image.get(), c->fileSize, &pcm, &frequency, &stereo) != 0) return fail();
  *dataSize = CoveredSize(pcm, c->fileSize, stereo);
  *rate = static_cast<DWORD>(frequency);
  *channels = stereo ? 2 : 1;
  *bits = 16;
  return 1;
}

BOOL ApcReader::Read(void* destination, DWORD count, void* user) {
  auto* c = static_cast<ApcBufferedContext*>(user);
  if (!c || !destination || !c->image) return 0;
  // Decoded into aligned samples, then copied: the destination is bytes.
  std::vector<int16_t> pcm;
  try {
    pcm.assign(count / 2 + 1, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (Adpcm_DecodeAllSized(c->image.get(), c->fileSize, pcm.data(), count) != 0) return 0;
  std::memcpy(destination, pcm.data(), count);
  return 1;
}

BOOL ApcReader::Close(void* user) {
  auto* c = static_cast<ApcBufferedContext*>(user);
  if (!c) return 0;
  CloseFile(&c->handle);
  c->image.reset();
  return 1;
}

BOOL ApcReader::StreamOpen(const char* path, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* user) {
  auto* c = static_cast<ApcStreamContext*>(user);
  if (!c || !path || !dataSize || !rate || !bits || !channels) return 0;
  CloseFile(&c->handle);
  if (!OpenFile(path, &c->handle)) return 0;
  CFileHandleRecord* r = EntryOf(c->handle);
  const LONG size = SizeOf(r);
  uint32_t pcm = 0;
  int frequency = 0, stereo = 0;
  if (size < 0 || ReadBytes(r, c->header, ADPCM_HEADER_SIZE) != ADPCM_HEADER_SIZE ||
      Adpcm_ReadHeaderSized(c->header, ADPCM_HEADER_SIZE, &pcm, &frequency, &stereo) != 0) {
    CloseFile(&c->handle);
    return 0;
  }
  c->bits = 16;
  c->channels = stereo ? 2 : 1;
  c->headerPending = true;
  *dataSize = CoveredSize(pcm, static_cast<uint64_t>(size), stereo);
  *rate = static_cast<DWORD>(frequency);
  *channels = c->channels;
  *bits = c->bits;
  return 1;
}

BOOL ApcReader::StreamRead(void* destination, DWORD count, void* user) {
  auto* c = static_cast<ApcStreamContext*>(user);
  if (!c || !destination || c->handle <= 0) return 0;
  const uint32_t frames = count >> (c->bits / 8 + c->channels - 2);
  const size_t compressed = (static_cast<size_t>(count) + 3) >> 2;
  const size_t gap = c->headerPending ? ADPCM_HEADER_SIZE : 0;
  std::vector<uint8_t> codes;
  std::vector<int16_t> pcm;
  try {
    codes.assign(gap + compressed, 0);
    pcm.assign(static_cast<size_t>(frames) * c->channels + 1, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // A short read at the end of the file leaves silence behind it.
  if (ReadBytes(EntryOf(c->handle), codes.data() + gap, compressed) < 0) return 0;
  if (c->headerPending) {
    std::memcpy(codes.data(), c->header, ADPCM_HEADER_SIZE);
    if (Adpcm_InitDecoder(codes.data(), &c->decoder) != 0) return 0;
    c->headerPending = false;
  } else {
    c->decoder.codes = codes.data();
  }
  c->decoder.codesEnd = codes.data() + codes.size();
  int16_t* out = pcm.data();
  uint32_t notDecoded = 0;
  const int r = Adpcm_Decode(&out, &c->decoder, frames, &notDecoded);
  c->decoder.codes = nullptr;  // the buffer goes
  c->decoder.codesEnd = nullptr;
  if (r != 0) return 0;
  std::memset(destination, 0, count);
  std::memcpy(destination, pcm.data(), std::min<size_t>(count, static_cast<size_t>(frames) * c->channels * 2));
  // At the end of the samples the next read (after a loop's seek back to
  // the data) starts again from the header.
  if (c->decoder.framesLeft == 0) c->headerPending = true;
  return 1;
}

LONG ApcReader::StreamSeek(LONG offset, DWORD kind, void* user) {
  auto* c = static_cast<ApcStreamContext*>(user);
  if (!c || c->handle <= 0) return 0;
  int origin;
  switch (kind) {
    case 1: origin = 0; break;
    case 2: origin = 1; break;
    case 4: origin = 2; break;
    default: return -1;
  }
  CFileHandleRecord* r = EntryOf(c->handle);
  if (!SeekBytes(r, offset, origin)) return 0;
  return TellBytes(r);
}

BOOL ApcReader::StreamClose(void* user) {
  auto* c = static_cast<ApcStreamContext*>(user);
  if (!c) return 0;
  CloseFile(&c->handle);
  return 1;
}
