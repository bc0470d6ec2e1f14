#include "platform/win32/durable_file.h"
#include "platform/win32/msvcrt_stdio.h"

#include "platform/win32/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct win32::FILE {
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  bool append = false;
  bool text = true;
  bool seekable = true;
  bool unbuffered = false;
  bool eof = false;
  bool error = false;
  int64_t pos = 0;  // raw offset of the next byte
  size_t bufSize = 4096;
  std::vector<unsigned char> rbuf;  // read buffer: raw bytes [rStart, rStart + rLen)
  int64_t rStart = 0;
  size_t rLen = 0;
  std::vector<unsigned char> wbuf;  // pending writes starting at wStart
  int64_t wStart = 0;
};

namespace {

// The translation mode belongs to the descriptor. A descriptor with a stream
// keeps it in the stream; the others are listed here.
struct FdTable {
  std::mutex mutex;
  std::unordered_map<int, win32::FILE*> streams;
  std::unordered_map<int, bool> textModes;
};

FdTable& Fds() {
  static auto* table = new FdTable();  // leaked: streams may close during exit
  return *table;
}

struct ModeFlags {
  int oflags = 0;
  bool read = false, write = false, append = false, text = true;
};

bool ParseMode(const char* mode, ModeFlags& m) {
  if (!mode) return false;
  switch (mode[0]) {
    case 'r': m.oflags = O_RDONLY; m.read = true; break;
    case 'w': m.oflags = O_WRONLY | O_CREAT | O_TRUNC; m.write = true; break;
    case 'a': m.oflags = O_WRONLY | O_CREAT | O_APPEND; m.write = true; m.append = true; break;
    default: return false;
  }
  for (const char* p = mode + 1; *p; ++p) {
    switch (*p) {
      case '+':
        m.oflags = (m.oflags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        m.read = m.write = true;
        break;
      case 'b': m.text = false; break;
      case 't': m.text = true; break;
      default: break;  // other Microsoft letters (c, n, S, R, T, D) change nothing here
    }
  }
  return true;
}

win32::FILE* MakeStream(int fd, const ModeFlags& m) {
  auto* f = new win32::FILE();
  f->fd = fd;
  f->canRead = m.read;
  f->canWrite = m.write;
  f->append = m.append;
  f->text = m.text;
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  f->seekable = at >= 0;
  f->pos = at >= 0 ? at : 0;
  FdTable& t = Fds();
  std::lock_guard lock(t.mutex);
  t.streams[fd] = f;
  t.textModes.erase(fd);
  return f;
}

bool FlushWrites(win32::FILE* f) {
  if (f->wbuf.empty()) return true;
  size_t done = 0;
  while (done < f->wbuf.size()) {
    ssize_t n;
    if (f->append || !f->seekable)
      n = ::write(f->fd, f->wbuf.data() + done, f->wbuf.size() - done);
    else
      n = ::pwrite(f->fd, f->wbuf.data() + done, f->wbuf.size() - done, f->wStart + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f->error = true;
      f->wbuf.clear();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  f->wbuf.clear();
  return true;
}

// Reads raw bytes at f->pos straight into dst, bypassing the buffer.
ssize_t RawReadAt(win32::FILE* f, void* dst, size_t n) {
  for (;;) {
    ssize_t got = f->seekable ? ::pread(f->fd, dst, n, f->pos) : ::read(f->fd, dst, n);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// The raw byte at f->pos without consuming it; -1 at the end or on error.
int RawPeek(win32::FILE* f) {
  if (f->pos >= f->rStart && f->pos < f->rStart + static_cast<int64_t>(f->rLen))
    return f->rbuf[static_cast<size_t>(f->pos - f->rStart)];
  if (!f->canRead) {
    f->error = true;
    return -1;
  }
  if (!FlushWrites(f)) return -1;
  f->rbuf.resize(f->bufSize);
  f->rStart = f->pos;
  f->rLen = 0;
  ssize_t got = RawReadAt(f, f->rbuf.data(), f->bufSize);
  if (got < 0) {
    f->error = true;
    return -1;
  }
  f->rLen = static_cast<size_t>(got);
  if (f->rLen == 0) return -1;
  return f->rbuf[0];
}

int GetChar(win32::FILE* f) {
  int c = RawPeek(f);
  if (c < 0) {
    f->eof = !f->error;
    return EOF;
  }
  if (f->text && c == 0x1A) {
    f->eof = true;
    return EOF;
  }
  ++f->pos;
  if (f->text && c == '\r') {
    if (RawPeek(f) == '\n') {
      ++f->pos;
      return '\n';
    }
  }
  return c;
}

bool PutRaw(win32::FILE* f, const unsigned char* data, size_t n) {
  if (!f->canWrite) {
    f->error = true;
    return false;
  }
  f->rLen = 0;  // whatever was buffered may be overwritten
  if (f->wbuf.empty()) {
    if (f->append) {
      struct stat st;
      if (::fstat(f->fd, &st) == 0) f->pos = st.st_size;
    }
    f->wStart = f->pos;
  }
  f->wbuf.insert(f->wbuf.end(), data, data + n);
  f->pos += static_cast<int64_t>(n);
  if (f->unbuffered || f->wbuf.size() >= f->bufSize) return FlushWrites(f);
  return true;
}

bool PutChar(win32::FILE* f, unsigned char c) {
  if (f->text && c == '\n') {
    static const unsigned char crlf[2] = {'\r', '\n'};
    return PutRaw(f, crlf, 2);
  }
  return PutRaw(f, &c, 1);
}

}  // namespace

win32::FILE* win32::fopen(const char* path, const char* mode) {
  ModeFlags m;
  if (!path || !ParseMode(mode, m)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string host = ResolvePath(path);
  if (host.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  int fd = OpenRegularFile(host, m.oflags);
  if (fd < 0) return nullptr;
  return MakeStream(fd, m);
}

win32::FILE* win32::_fdopen(int fd, const char* mode) {
  ModeFlags m;
  if (fd < 0 || !ParseMode(mode, m) || ::fcntl(fd, F_GETFD) < 0) {
    errno = EINVAL;
    return nullptr;
  }
  return MakeStream(fd, m);
}

int win32::fclose(FILE* f) {
  if (!f) return EOF;
  bool ok = FlushWrites(f);
  {
    FdTable& t = Fds();
    std::lock_guard lock(t.mutex);
    auto it = t.streams.find(f->fd);
    if (it != t.streams.end() && it->second == f) t.streams.erase(it);
  }
  if (::close(f->fd) != 0) ok = false;
  delete f;
  return ok ? 0 : EOF;
}

size_t win32::fread(void* buffer, size_t size, size_t count, FILE* f) {
  if (!f || !buffer || size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) return 0;
  size_t want = size * count;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  if (!f->text) {
    while (got < want) {
      int64_t bufEnd = f->rStart + static_cast<int64_t>(f->rLen);
      if (f->pos >= f->rStart && f->pos < bufEnd) {
        size_t n = std::min(want - got, static_cast<size_t>(bufEnd - f->pos));
        std::memcpy(out + got, f->rbuf.data() + (f->pos - f->rStart), n);
        got += n;
        f->pos += static_cast<int64_t>(n);
        continue;
      }
      if (want - got >= f->bufSize) {  // large read: straight into the caller's memory
        if (!f->canRead) {
          f->error = true;
          break;
        }
        if (!FlushWrites(f)) break;
        ssize_t n = RawReadAt(f, out + got, want - got);
        if (n < 0) {
          f->error = true;
          break;
        }
        if (n == 0) {
          f->eof = true;
          break;
        }
        got += static_cast<size_t>(n);
        f->pos += n;
        continue;
      }
      int c = RawPeek(f);
      if (c < 0) {
        f->eof = !f->error;
        break;
      }
    }
  } else {
    while (got < want) {
      int c = GetChar(f);
      if (c == EOF) break;
      out[got++] = static_cast<unsigned char>(c);
    }
  }
  return got / size;
}

size_t win32::fwrite(const void* buffer, size_t size, size_t count, FILE* f) {
  if (!f || !buffer || size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) return 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t total = size * count;
  if (!f->text) return PutRaw(f, in, total) ? count : 0;
  size_t done = 0;
  while (done < total) {
    const void* lf = std::memchr(in + done, '\n', total - done);
    size_t run = lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - (in + done)) : total - done;
    if (run && !PutRaw(f, in + done, run)) return done / size;
    done += run;
    if (done < total) {
      if (!PutChar(f, '\n')) return done / size;
      ++done;
    }
  }
  return count;
}

int win32::fgetc(FILE* f) { return f ? GetChar(f) : EOF; }

int win32::fputc(int c, FILE* f) {
  if (!f) return EOF;
  unsigned char b = static_cast<unsigned char>(c);
  return PutChar(f, b) ? b : EOF;
}

int win32::fputs(const char* text, FILE* f) {
  if (!f || !text) return EOF;
  size_t n = std::strlen(text);
  return fwrite(text, 1, n, f) == n ? 0 : EOF;
}

char* win32::fgets(char* buffer, int size, FILE* f) {
  if (!f || !buffer || size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = GetChar(f);
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0 && size > 1) return nullptr;
  buffer[n] = '\0';
  // The Windows library sees the end when its buffer runs dry after a last
  // line without a line feed; report it with that read, as it does.
  if (n > 0 && buffer[n - 1] != '\n' && !f->eof && RawPeek(f) < 0) f->eof = !f->error;
  return buffer;
}

int win32::vfprintf(FILE* f, const char* format, va_list args) {
  if (!f || !format) return -1;
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return -1;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  return fwrite(text.data(), 1, static_cast<size_t>(n), f) == static_cast<size_t>(n) ? n : -1;
}

int win32::fprintf(FILE* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(f, format, args);
  va_end(args);
  return n;
}

int win32::fseek(FILE* f, LONG offset, int origin) {
  if (!f) return -1;
  if (!FlushWrites(f)) return -1;
  int64_t target;
  switch (origin) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = f->pos + offset; break;
    case SEEK_END: {
      struct stat st;
      if (::fstat(f->fd, &st) != 0) return -1;
      target = static_cast<int64_t>(st.st_size) + offset;
      break;
    }
    default: errno = EINVAL; return -1;
  }
  if (target < 0 || (!f->seekable && target != f->pos)) {
    errno = EINVAL;
    return -1;
  }
  f->pos = target;
  f->eof = false;
  return 0;
}

LONG win32::ftell(FILE* f) {
  if (!f) return -1;
  if (f->pos > INT32_MAX) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<LONG>(f->pos);
}

int win32::fflush(FILE* f) {
  if (!f) return 0;
  return FlushWrites(f) ? 0 : EOF;
}

int win32::feof(FILE* f) { return f && f->eof ? 1 : 0; }
int win32::ferror(FILE* f) { return f && f->error ? 1 : 0; }

void win32::clearerr(FILE* f) {
  if (!f) return;
  f->eof = false;
  f->error = false;
}

int win32::setvbuf(FILE* f, char*, int mode, size_t size) {
  if (!f || (mode != _IOFBF && mode != _IOLBF && mode != _IONBF)) return -1;
  if (!FlushWrites(f)) return -1;
  f->unbuffered = mode == _IONBF;
  if (size > 0) {
    f->bufSize = std::min<size_t>(size, 1u << 20);
    f->rLen = 0;
  }
  return 0;
}

int win32::_fileno(FILE* f) { return f ? f->fd : -1; }

int win32::_setmode(int fd, int mode) {
  if (mode != _O_TEXT && mode != _O_BINARY) {
    errno = EINVAL;
    return -1;
  }
  if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) {
    errno = EBADF;
    return -1;
  }
  FdTable& t = Fds();
  std::lock_guard lock(t.mutex);
  bool previous;
  if (auto it = t.streams.find(fd); it != t.streams.end()) {
    previous = it->second->text;
    it->second->text = mode == _O_TEXT;
  } else {
    auto m = t.textModes.find(fd);
    previous = m == t.textModes.end() ? true : m->second;
    t.textModes[fd] = mode == _O_TEXT;
  }
  return previous ? _O_TEXT : _O_BINARY;
}

int win32::_dup(int fd) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return -1;
  FdTable& t = Fds();
  std::lock_guard lock(t.mutex);
  bool text = true;
  if (auto it = t.streams.find(fd); it != t.streams.end())
    text = it->second->text;
  else if (auto m = t.textModes.find(fd); m != t.textModes.end())
    text = m->second;
  t.textModes[copy] = text;
  return copy;
}
