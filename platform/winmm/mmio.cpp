// mmio: unbuffered reading through IO procedures, plain files through a
// built-in one, and the RIFF chunk walk.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/winmm/winmm.h"

struct HMMIO__ {
  MMIOINFO info;
  LPMMIOPROC proc;
  std::string name;
};

namespace {

std::mutex g_procMutex;
std::map<FOURCC, LPMMIOPROC>& Procs() {
  static std::map<FOURCC, LPMMIOPROC> procs;
  return procs;
}

FOURCC UpperFourcc(const char* text, size_t length) {
  char c[4] = {' ', ' ', ' ', ' '};
  for (size_t i = 0; i < 4 && i < length; ++i) c[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

FOURCC NormaliseFourcc(FOURCC f) {
  char c[4];
  for (int i = 0; i < 4; ++i) c[i] = static_cast<char>((f >> (8 * i)) & 0xFF);
  return UpperFourcc(c, 4);
}

// The procedure for plain files: a stdio stream in adwInfo[0].
LRESULT FileProc(LPSTR infoText, UINT message, LPARAM p1, LPARAM p2) {
  auto* info = reinterpret_cast<MMIOINFO*>(infoText);
  FILE* file = reinterpret_cast<FILE*>(info->adwInfo[0]);
  switch (message) {
    case MMIOM_OPEN: {
      std::string path = reinterpret_cast<const char*>(p1);
      for (char& c : path)
        if (c == '\\') c = '/';
      file = std::fopen(path.c_str(), "rb");
      if (!file) return MMIOERR_CANNOTOPEN;
      info->adwInfo[0] = reinterpret_cast<DWORD_PTR>(file);
      info->lDiskOffset = 0;
      return 0;
    }
    case MMIOM_READ: {
      if (!file || p2 < 0) return -1;
      const size_t got = std::fread(reinterpret_cast<void*>(p1), 1, static_cast<size_t>(p2), file);
      if (got == 0 && std::ferror(file)) return -1;
      info->lDiskOffset += static_cast<LONG>(got);
      return static_cast<LRESULT>(got);
    }
    case MMIOM_SEEK: {
      if (!file || p2 < SEEK_SET || p2 > SEEK_END) return -1;
      if (std::fseek(file, static_cast<long>(p1), static_cast<int>(p2)) != 0) return -1;
      const long at = std::ftell(file);
      if (at < 0 || at > 0x7FFFFFFF) return -1;
      info->lDiskOffset = static_cast<LONG>(at);
      return at;
    }
    case MMIOM_CLOSE:
      if (file) std::fclose(file);
      info->adwInfo[0] = 0;
      return 0;
    default:
      return -1;
  }
}

LONG ReadExact(HMMIO h, void* buffer, LONG count) { return mmioRead(h, static_cast<char*>(buffer), count); }

uint32_t Le32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');

}  // namespace

LPMMIOPROC mmioInstallIOProcA(FOURCC fourcc, LPMMIOPROC proc, DWORD flags) {
  std::lock_guard lock(g_procMutex);
  const FOURCC key = NormaliseFourcc(fourcc);
  auto& procs = Procs();
  if (flags & MMIO_INSTALLPROC) {
    if (!proc) return nullptr;
    procs[key] = proc;
    return proc;
  }
  if (flags & MMIO_REMOVEPROC) {
    auto it = procs.find(key);
    if (it == procs.end()) return nullptr;
    LPMMIOPROC old = it->second;
    procs.erase(it);
    return old;
  }
  auto it = procs.find(key);
  return it == procs.end() ? nullptr : it->second;
}

HMMIO mmioOpenA(LPSTR name, MMIOINFO* info, DWORD) {
  if (!name) {
    if (info) info->wErrorRet = MMSYSERR_INVALPARAM;
    return nullptr;
  }
  LPMMIOPROC proc = &FileProc;
  FOURCC fourcc = 0;
  const char* plus = std::strchr(name, '+');
  if (plus) {
    // The extension of the part before '+' names the procedure.
    const char* dot = nullptr;
    for (const char* p = name; p < plus; ++p) {
      if (*p == '.') dot = p;
      if (*p == '\\' || *p == '/') dot = nullptr;
    }
    if (dot) {
      fourcc = UpperFourcc(dot + 1, static_cast<size_t>(plus - dot - 1));
      std::lock_guard lock(g_procMutex);
      auto it = Procs().find(fourcc);
      if (it == Procs().end()) {
        if (info) info->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
      }
      proc = it->second;
    }
  }
  auto* h = new (std::nothrow) HMMIO__{};
  if (!h) return nullptr;
  h->proc = proc;
  h->name = name;
  h->info.fccIOProc = fourcc;
  h->info.pIOProc = proc;
  h->info.hmmio = h;
  const LRESULT r = proc(reinterpret_cast<LPSTR>(&h->info), MMIOM_OPEN, reinterpret_cast<LPARAM>(h->name.c_str()), 0);
  if (r != 0) {
    if (info) info->wErrorRet = static_cast<UINT>(r);
    delete h;
    return nullptr;
  }
  if (info) *info = h->info;
  return h;
}

LONG mmioRead(HMMIO h, char* buffer, LONG count) {
  if (!h || !buffer || count < 0) return -1;
  if (count == 0) return 0;
  return static_cast<LONG>(h->proc(reinterpret_cast<LPSTR>(&h->info), MMIOM_READ, reinterpret_cast<LPARAM>(buffer), count));
}

LONG mmioSeek(HMMIO h, LONG offset, int origin) {
  if (!h) return -1;
  return static_cast<LONG>(h->proc(reinterpret_cast<LPSTR>(&h->info), MMIOM_SEEK, offset, origin));
}

MMRESULT mmioClose(HMMIO h, UINT) {
  if (!h) return MMSYSERR_INVALHANDLE;
  const LRESULT r = h->proc(reinterpret_cast<LPSTR>(&h->info), MMIOM_CLOSE, 0, 0);
  delete h;
  return r == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

MMRESULT mmioDescend(HMMIO h, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
  if (!h || !chunk) return MMSYSERR_INVALPARAM;
  const FOURCC wantId = chunk->ckid;
  const FOURCC wantType = chunk->fccType;
  int64_t limit = INT32_MAX;
  if (parent) limit = static_cast<int64_t>(parent->dwDataOffset) + parent->cksize;
  for (;;) {
    const LONG at = mmioSeek(h, 0, SEEK_CUR);
    if (at < 0) return MMIOERR_CANNOTSEEK;
    if (static_cast<int64_t>(at) + 8 > limit) return MMIOERR_CHUNKNOTFOUND;
    uint8_t header[8];
    if (ReadExact(h, header, 8) != 8) return MMIOERR_CHUNKNOTFOUND;
    MMCKINFO found{};
    found.ckid = Le32(header);
    found.cksize = Le32(header + 4);
    found.dwDataOffset = static_cast<DWORD>(at) + 8;
    if (found.ckid == kRiff || found.ckid == kList) {
      uint8_t type[4];
      if (ReadExact(h, type, 4) != 4) return MMIOERR_CHUNKNOTFOUND;
      found.fccType = Le32(type);
    }
    bool match = true;
    if (flags & MMIO_FINDRIFF) match = found.ckid == kRiff && found.fccType == wantType;
    else if (flags & MMIO_FINDCHUNK) match = found.ckid == wantId;
    if (match) {
      *chunk = found;
      return MMSYSERR_NOERROR;
    }
    const int64_t next = static_cast<int64_t>(found.dwDataOffset) + found.cksize + (found.cksize & 1);
    if (next > limit || next > INT32_MAX) return MMIOERR_CHUNKNOTFOUND;
    if (mmioSeek(h, static_cast<LONG>(next), SEEK_SET) != static_cast<LONG>(next)) return MMIOERR_CHUNKNOTFOUND;
  }
}

MMRESULT mmioAscend(HMMIO h, MMCKINFO* chunk, UINT) {
  if (!h || !chunk) return MMSYSERR_INVALPARAM;
  const int64_t end = static_cast<int64_t>(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
  if (end > INT32_MAX) return MMIOERR_CANNOTSEEK;
  if (mmioSeek(h, static_cast<LONG>(end), SEEK_SET) < 0) return MMIOERR_CANNOTSEEK;
  return MMSYSERR_NOERROR;
}
