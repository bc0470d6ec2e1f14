#include "platform/win32/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace win32 {

namespace {

bool SyncPath(const std::string& path, int flags) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return (::close(fd) == 0) && ok;
}

}  // namespace

int OpenRegularFile(const std::string& host, int oflags, int mode) {
  // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a
  // writer for ever.
  int fd;
  do fd = ::open(host.c_str(), oflags | O_CLOEXEC | O_NONBLOCK, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno != ENXIO) return -1;  // a pipe with no reader, opened to write
  } else {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    ::close(fd);
  }
  std::fprintf(stderr, "orvex: \"%s\" is not a regular file; it is not opened\n", host.c_str());
  errno = EACCES;
  return -1;
}

bool ReplaceFileDurably(const std::string& temporary, const std::string& target) {
  if (!SyncPath(temporary, O_RDONLY) || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  std::string folder = std::filesystem::path(target).parent_path().string();
  if (folder.empty()) folder = ".";
  return SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace win32
