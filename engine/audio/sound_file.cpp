// The library's own RIFF WAVE reader, over mmio, and the mmio procedure that
// lets file names designate entries of an attached archive.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "engine/base/byte_order.h"
#include "engine/files/bigfile.h"
#include "engine/audio/sound_file.h"
#include "engine/audio/sound_manager.h"

namespace {

constexpr FOURCC kXbfm = mmioFOURCC('X', 'B', 'F', 'M');

// One archive for every manager, as the mmio procedure table is one for the
// process; its lock is process-wide too.
CBigFile* g_archive = nullptr;
std::recursive_mutex& ArchiveLock() {
  static std::recursive_mutex lock;
  return lock;
}

struct NameParts {
  std::string drive, folder, base, extension;  // extension with its dot
};

NameParts Split(const std::string& name) {
  NameParts parts;
  size_t start = 0;
  if (name.size() >= 2 && name[1] == ':') {
    parts.drive = name.substr(0, 2);
    start = 2;
  }
  const size_t slash = name.find_last_of("\\/");
  size_t baseStart = start;
  if (slash != std::string::npos && slash >= start) {
    parts.folder = name.substr(start, slash + 1 - start);
    baseStart = slash + 1;
  }
  const std::string file = name.substr(baseStart);
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos) {
    parts.base = file;
  } else {
    parts.base = file.substr(0, dot);
    parts.extension = file.substr(dot);
  }
  return parts;
}


void FreeReader(void* user) { delete static_cast<WaveReader*>(user); }

}  // namespace

LRESULT XbfmIOProc(LPSTR infoText, UINT message, LPARAM p1, LPARAM p2) {
  auto* info = reinterpret_cast<MMIOINFO*>(infoText);
  // Read, seek and close use the archive the entry was opened in.
  auto* archive = reinterpret_cast<CBigFile*>(info->adwInfo[1]);
  const auto handle = static_cast<int32_t>(info->adwInfo[0]);
  switch (message) {
    case MMIOM_OPEN: {
      const std::string compound = p1 ? reinterpret_cast<const char*>(p1) : "";
      const size_t plus = compound.find('+');
      if (plus == std::string::npos) return MMIOERR_CANNOTOPEN;
      NameParts parts = Split(compound.substr(0, plus));
      const std::string original = parts.drive + parts.folder + parts.base + "." + compound.substr(plus + 1);
      CBigFile* attached = nullptr;
      {
        std::lock_guard lock(ArchiveLock());
        attached = g_archive;
      }
      int32_t opened = 0;
      if (!attached || !attached->Open(original.c_str(), &opened, CBigFile::kModeBinary)) return MMIOERR_CANNOTOPEN;
      info->lDiskOffset = attached->Tell(opened);
      info->adwInfo[0] = static_cast<DWORD_PTR>(static_cast<uint32_t>(opened));
      info->adwInfo[1] = reinterpret_cast<DWORD_PTR>(attached);
      return 0;
    }
    case MMIOM_READ: {
      if (!archive || p2 < 0 || p2 > INT32_MAX) return -1;
      int32_t got = 0;
      if (!archive->Read(handle, reinterpret_cast<void*>(p1), static_cast<int32_t>(p2), &got)) return -1;
      info->lDiskOffset = archive->Tell(handle);
      if (archive->Eof(handle)) return 0;
      return static_cast<LRESULT>(got);
    }
    case MMIOM_SEEK: {
      if (!archive) return -1;
      int32_t origin;
      switch (p2) {
        case SEEK_SET: origin = 0; break;
        case SEEK_CUR: origin = 1; break;
        case SEEK_END: origin = 2; break;
        default: return -1;
      }
      if (p1 < INT32_MIN || p1 > INT32_MAX || !archive->Seek(handle, static_cast<int32_t>(p1), origin)) return -1;
      info->lDiskOffset = archive->Tell(handle);
      return info->lDiskOffset;
    }
    case MMIOM_CLOSE: {
      if (!archive) return 1;
      info->lDiskOffset = archive->Tell(handle);
      return archive->Close(handle) ? 0 : 1;
    }
    default:
      return -1;
  }
}

// The procedure is installed while at least one manager holds it: another
// manager may still rely on it when one goes.
namespace {
std::mutex g_ioProcLock;
int32_t g_ioProcUsers = 0;
}  // namespace

int CSoundManager::InstallIOProc() {
  Clear();
  if (ioProcInstalled_) return 1;
  std::lock_guard lock(g_ioProcLock);
  if (g_ioProcUsers == 0 && !mmioInstallIOProcA(kXbfm, &XbfmIOProc, MMIO_INSTALLPROC)) return Fail(-1520, 1);
  ++g_ioProcUsers;
  ioProcInstalled_ = true;
  return 1;
}

int CSoundManager::RemoveIOProc() {
  Clear();
  if (!ioProcInstalled_) return 1;
  ioProcInstalled_ = false;
  std::lock_guard lock(g_ioProcLock);
  if (--g_ioProcUsers > 0) return 1;
  if (!mmioInstallIOProcA(kXbfm, &XbfmIOProc, MMIO_REMOVEPROC)) return Fail(-1520, 0);
  return 1;
}

int CSoundManager::SetBigFile(CBigFile* archive) {
  std::lock_guard lock(ArchiveLock());
  g_archive = archive;
  Clear();
  return 1;
}

int CSoundManager::MakeMmioName(const char* name, char* out) {
  Clear();
  if (!name) return Fail(-1360, 1);
  if (!out) return Fail(-1360, 2);
  std::string result;
  {
    std::lock_guard lock(ArchiveLock());
    if (!g_archive) {
      result = name;
    } else {
      const NameParts parts = Split(name);
      const std::string ext = parts.extension.empty() ? "" : parts.extension.substr(1);
      result = parts.drive + parts.folder + parts.base + ".XBFM+" + ext;
    }
  }
  if (result.size() >= MAX_PATH) return Fail(-1360, 1);
  std::memcpy(out, result.c_str(), result.size() + 1);
  return 1;
}

CBigFile* GetAttachedBigFile() {
  std::lock_guard lock(ArchiveLock());
  return g_archive;
}

// ---------------------------------------------------------------------------
// The WAVE reader

BOOL WaveOpen(const char* name, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* user) {
  auto* r = static_cast<WaveReader*>(user);
  if (!r || !name || !r->manager) return FALSE;
  if (r->handle) {
    mmioClose(r->handle, 0);
    r->handle = nullptr;
  }
  char mmioName[MAX_PATH];
  {
    std::lock_guard lock(ArchiveLock());
    if (r->firstOpen) {
      r->archive = g_archive;
      r->firstOpen = false;
      if (!r->manager->MakeMmioName(name, mmioName)) return FALSE;
      r->handle = mmioOpenA(mmioName, nullptr, MMIO_READ);
    } else {
      // A reload reads from the archive the sound first came from.
      CBigFile* previous = g_archive;
      g_archive = r->archive;
      if (r->manager->MakeMmioName(name, mmioName)) r->handle = mmioOpenA(mmioName, nullptr, MMIO_READ);
      g_archive = previous;
    }
  }
  if (!r->handle) return FALSE;
  auto fail = [r] {
    mmioClose(r->handle, 0);
    r->handle = nullptr;
    return FALSE;
  };
  r->riff = MMCKINFO{};
  r->riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(r->handle, &r->riff, nullptr, MMIO_FINDRIFF) != 0) return fail();
  r->chunk = MMCKINFO{};
  r->chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(r->handle, &r->chunk, &r->riff, MMIO_FINDCHUNK) != 0) return fail();
  r->fmtSize = r->chunk.cksize;
  // The PCM fields take 16 bytes; a shorter chunk describes no format.
  if (r->fmtSize < 16) return fail();
  uint8_t fmt[18] = {};
  const LONG want = static_cast<LONG>(r->fmtSize < sizeof fmt ? r->fmtSize : sizeof fmt);
  if (mmioRead(r->handle, reinterpret_cast<char*>(fmt), want) != want) return fail();
  r->format.wFormatTag = LoadLe16(fmt);
  r->format.nChannels = LoadLe16(fmt + 2);
  r->format.nSamplesPerSec = LoadLe32(fmt + 4);
  r->format.nAvgBytesPerSec = LoadLe32(fmt + 8);
  r->format.nBlockAlign = LoadLe16(fmt + 12);
  r->format.wBitsPerSample = LoadLe16(fmt + 14);
  r->format.cbSize = want >= 18 ? LoadLe16(fmt + 16) : 0;
  if (mmioAscend(r->handle, &r->chunk, 0) != 0) return fail();
  r->chunk = MMCKINFO{};
  r->chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(r->handle, &r->chunk, &r->riff, MMIO_FINDCHUNK) != 0) return fail();
  r->dataSize = r->chunk.cksize;
  if (r->dataSize == 0) return fail();
  // A data chunk that claims more than the file holds is a truncated file:
  // refuse it here rather than allocate for bytes that are not there.
  const LONG at = mmioSeek(r->handle, 0, SEEK_CUR);
  const LONG end = mmioSeek(r->handle, 0, SEEK_END);
  if (at < 0 || end < at || mmioSeek(r->handle, at, SEEK_SET) != at) return fail();
  if (static_cast<DWORD>(end - at) < r->dataSize) return fail();
  if (dataSize) *dataSize = r->dataSize;
  if (rate) *rate = r->format.nSamplesPerSec;
  if (bits) *bits = r->format.wBitsPerSample;
  if (channels) *channels = r->format.nChannels;
  return TRUE;
}

BOOL WaveRead(void* destination, DWORD count, void* user) {
  auto* r = static_cast<WaveReader*>(user);
  if (!r || !r->handle || !destination || count > 0x7FFFFFFF) return FALSE;
  return mmioRead(r->handle, static_cast<char*>(destination), static_cast<LONG>(count)) == static_cast<LONG>(count);
}

LONG WaveSeek(LONG offset, DWORD kind, void* user) {
  auto* r = static_cast<WaveReader*>(user);
  if (!r || !r->handle) return -1;
  switch (kind) {
    case 1: return mmioSeek(r->handle, offset, SEEK_SET);
    case 2: return mmioSeek(r->handle, offset, SEEK_CUR);
    case 4: return mmioSeek(r->handle, offset, SEEK_END);
    default: return -1;
  }
}

BOOL WaveClose(void* user) {
  auto* r = static_cast<WaveReader*>(user);
  if (r && r->handle) mmioClose(r->handle, 0);
  if (r) r->handle = nullptr;
  return TRUE;
}

WaveReader::~WaveReader() {
  if (handle) mmioClose(handle, 0);
}

// ---------------------------------------------------------------------------
// File-name operations

int CSoundManager::LoadSoundFile(const char* fileName, CSMSound* sound, DWORD flags) {
  Clear();
  if (!fileName) return Fail(-1360, 1);
  if (!sound) return Fail(-1360, 2);
  auto* reader = new (std::nothrow) WaveReader;
  if (!reader) return Fail(-1120, 0);
  reader->manager = this;
  if (!LoadSoundUser(fileName, sound, &WaveOpen, &WaveRead, &WaveClose, reader, flags | CSMS_OWNS_USER)) {
    delete reader;
    return 0;
  }
  sound->userFree = &FreeReader;
  return 1;
}

int CSoundManager::OpenStreamFile(const char* fileName, DWORD flags, CSMStream** out) {
  return OpenStreamFile3D(fileName, nullptr, flags, out);
}

int CSoundManager::OpenStreamFile3D(const char* fileName, CSM3DParams* params, DWORD flags, CSMStream** out) {
  Clear();
  auto* reader = new (std::nothrow) WaveReader;
  if (!reader) return Fail(-1120, 0);
  reader->manager = this;
  const int ok = params ? OpenStream3D(fileName, params, flags, out, &WaveOpen, &WaveRead, &WaveSeek, &WaveClose, reader)
                        : OpenStream(fileName, flags, out, &WaveOpen, &WaveRead, &WaveSeek, &WaveClose, reader);
  if (!ok) {
    delete reader;
    return 0;
  }
  (*out)->flags |= CSMST_OWNS_USER;
  (*out)->userFree = &FreeReader;
  return 1;
}

int CSoundManager::PlaySoundOnce(const char* fileName) {
  Clear();
  if (!fileName) return Fail(-1360, 1);
  auto* reader = new (std::nothrow) WaveReader;
  if (!reader) return Fail(-1120, 0);
  reader->manager = this;
  return PlaySoundOnceImpl(fileName, &WaveOpen, &WaveRead, &WaveClose, reader, CSMS_OWNS_USER, &FreeReader);
}
