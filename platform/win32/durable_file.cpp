#include "platform/win32/durable_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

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
  {
    // Said once a path: a configuration read key by key would repeat it.
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    if (told.insert(host).second)
      std::fprintf(stderr, "orvex: \"%s\" is not a regular file; it is not opened\n", host.c_str());
  }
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

std::string TemporaryFor(const std::string& target) { return target + ".tmp" + std::to_string(::getpid()); }

void RemoveDeadWritersTemporaries(const std::string& target) {
  const std::filesystem::path path(target);
  RemoveDeadWritersTemporaries(path.parent_path().string(), path.filename().string(), true);
}

void RemoveDeadWritersTemporaries(const std::string& folderName, const std::string& stem, bool whole) {
  namespace fs = std::filesystem;
  const fs::path folder = folderName.empty() ? fs::path(".") : fs::path(folderName);
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const size_t mark = name.rfind(".tmp");
    if (mark == std::string::npos || mark + 4 >= name.size()) continue;
    const std::string target = name.substr(0, mark);
    if (whole ? target != stem : target.compare(0, stem.size(), stem) != 0) continue;
    const std::string digits = name.substr(mark + 4);
    if (digits.size() > 9 || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::stol(digits);
    if (pid <= 0 || pid == ::getpid()) continue;
    // Only a process that does not exist: one of another user answers EPERM.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
  }
}

}  // namespace win32
