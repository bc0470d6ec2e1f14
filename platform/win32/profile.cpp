#include "platform/win32/win32.h"
#include "platform/win32/durable_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// One line of the file with its own line ending, so untouched lines are
// written back exactly as they were read.
struct Line {
  std::string text;
  std::string ending;

  bool IsSection(std::string_view* name = nullptr) const {
    std::string_view t = Trim(text);
    if (t.empty() || t.front() != '[') return false;
    size_t close = t.find(']');
    if (name) *name = Trim(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1));
    return true;
  }
  bool IsKey(std::string_view* key, std::string_view* value) const {
    std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(t.substr(0, eq));
    *value = Trim(t.substr(eq + 1));
    return true;
  }
};

std::vector<Line> ReadLinesOf(int fd) {
  std::vector<Line> lines;
  std::string data;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data.append(chunk, size_t(n));
  }
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    Line line;
    if (end == std::string::npos) {
      line.text = data.substr(pos);
      pos = data.size();
    } else {
      size_t textEnd = (end > pos && data[end - 1] == '\r') ? end - 1 : end;
      line.text = data.substr(pos, textEnd - pos);
      line.ending = data.substr(textEnd, end + 1 - textEnd);
      pos = end + 1;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// What identified a file when it was read: the same inode with the same
// size and times has the same bytes.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  explicit Stamp(const struct stat& st)
      : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim) {}
  bool operator==(const Stamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// The profile files as last read: a configuration is read key by key, dozens
// of times as the program starts, and a file whose stamp has not changed
// since (a write replaces it by a new inode) is not opened and parsed again,
// one stat instead. Windows keeps its profile files in memory as well.
struct ReadFiles {
  std::mutex mutex;
  std::map<std::string, std::pair<Stamp, std::shared_ptr<const std::vector<Line>>>> files;
};
ReadFiles& Read() {
  static ReadFiles* read = new ReadFiles;  // lives to the end
  return *read;
}

bool SettledFor(const timespec& stamp, const timespec& now) {
  constexpr int64_t kSettledNs = 100'000'000;  // many ticks of the file times' clock
  return (int64_t(now.tv_sec) - stamp.tv_sec) * 1'000'000'000 + (now.tv_nsec - stamp.tv_nsec) > kSettledNs;
}

std::shared_ptr<const std::vector<Line>> ReadLines(const char* fileName) {
  static const auto kNone = std::make_shared<const std::vector<Line>>();
  ReadFiles& read = Read();
  struct stat st;
  if (::stat(fileName, &st) == 0 && S_ISREG(st.st_mode)) {
    std::lock_guard lock(read.mutex);
    auto it = read.files.find(fileName);
    if (it != read.files.end() && it->second.first == Stamp(st)) return it->second.second;
  }
  // A folder or a named pipe in place of the file reads as an empty file.
  const int fd = win32::OpenRegularFile(fileName, O_RDONLY);
  if (fd < 0) return kNone;
  auto lines = std::make_shared<const std::vector<Line>>(ReadLinesOf(fd));
  // File times come from a coarse clock: a file changed a moment ago could
  // change again within the same tick, same size, and keep its stamp. Such
  // a file is read again until its stamp is old enough to tell.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const bool stamped = ::fstat(fd, &st) == 0 && SettledFor(st.st_mtim, now) && SettledFor(st.st_ctim, now);
  ::close(fd);
  if (stamped) {
    std::lock_guard lock(read.mutex);
    read.files.insert_or_assign(fileName, std::make_pair(Stamp(st), lines));
  }
  return lines;
}

bool WriteLines(const char* fileName, const std::vector<Line>& lines) {
  std::string temp = std::string(fileName) + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const Line& l : lines) out << l.text << l.ending;
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  return win32::ReplaceFileDurably(temp, fileName);
}

// [first, last) lines of the first section of that name, first pointing at the
// header; npos when absent.
struct SectionRange {
  size_t header = std::string::npos;
  size_t end = 0;
};

SectionRange FindSection(const std::vector<Line>& lines, std::string_view section) {
  SectionRange r;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (!lines[i].IsSection(&name)) continue;
    if (r.header != std::string::npos) {
      r.end = i;
      return r;
    }
    if (SameName(name, section)) r.header = i;
  }
  if (r.header != std::string::npos) r.end = lines.size();
  return r;
}

DWORD CopyOut(std::string_view value, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// Section or key names as a list of zero-terminated texts ending with a
// second zero, cut to fit as Windows does.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  DWORD pos = 0;
  for (const std::string& n : names) {
    if (pos + n.size() + 2 > size) {
      size_t room = size - 2 - pos;
      std::memcpy(buffer + pos, n.data(), room);
      pos += static_cast<DWORD>(room);
      buffer[pos] = '\0';
      buffer[pos + 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + pos, n.data(), n.size());
    pos += static_cast<DWORD>(n.size());
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  return pos == 0 ? 0 : pos;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (!fileName) return CopyOut(Trim(defaultValue ? defaultValue : ""), buffer, size);
  const std::shared_ptr<const std::vector<Line>> read = ReadLines(fileName);
  const std::vector<Line>& lines = *read;
  if (!section) {
    std::vector<std::string> names;
    std::string_view name;
    for (const Line& l : lines)
      if (l.IsSection(&name)) names.emplace_back(name);
    return CopyList(names, buffer, size);
  }
  SectionRange r = FindSection(lines, section);
  if (r.header != std::string::npos) {
    std::vector<std::string> keys;
    for (size_t i = r.header + 1; i < r.end; ++i) {
      std::string_view k, v;
      if (!lines[i].IsKey(&k, &v)) continue;
      if (!key) {
        keys.emplace_back(k);
      } else if (SameName(k, key)) {
        return CopyOut(Unquote(v), buffer, size);
      }
    }
    if (!key) return CopyList(keys, buffer, size);
  }
  if (!key) return CopyList({}, buffer, size);
  return CopyOut(Trim(defaultValue ? defaultValue : ""), buffer, size);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section || !fileName) return FALSE;
  // A line break would end the line early and let the rest write keys or
  // sections of its own: such names and values are refused.
  for (LPCSTR text : {section, key, value})
    if (text && std::strpbrk(text, "\r\n")) return FALSE;
  std::vector<Line> lines = *ReadLines(fileName);
  SectionRange r = FindSection(lines, section);
  const std::string crlf = "\r\n";

  if (!key) {
    if (r.header == std::string::npos) return TRUE;
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(r.header), lines.begin() + static_cast<ptrdiff_t>(r.end));
    return WriteLines(fileName, lines) ? TRUE : FALSE;
  }

  if (r.header != std::string::npos) {
    size_t lastContent = r.header;
    for (size_t i = r.header + 1; i < r.end; ++i) {
      std::string_view k, v;
      if (lines[i].IsKey(&k, &v) && SameName(k, key)) {
        if (!value) {
          lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
        } else {
          std::string text = std::string(k) + "=" + value;
          // The same line again leaves the file as it is: no rewrite (each
          // one is a durable replace of the whole file, and settings are
          // written again unchanged many times as the game starts).
          if (text == lines[i].text) return TRUE;
          lines[i].text = std::move(text);
        }
        return WriteLines(fileName, lines) ? TRUE : FALSE;
      }
      if (!Trim(lines[i].text).empty()) lastContent = i;
    }
    if (!value) return TRUE;
    if (lines[lastContent].ending.empty()) lines[lastContent].ending = crlf;
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(lastContent + 1), Line{std::string(key) + "=" + value, crlf});
    return WriteLines(fileName, lines) ? TRUE : FALSE;
  }

  if (!value) return TRUE;
  if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = crlf;
  std::string header(1, '[');
  header.append(section).push_back(']');
  lines.push_back(Line{std::move(header), crlf});
  lines.push_back(Line{std::string(key) + "=" + value, crlf});
  return WriteLines(fileName, lines) ? TRUE : FALSE;
}
