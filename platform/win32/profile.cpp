#include "platform/win32/win32.h"
#include "platform/win32/durable_file.h"
#include "platform/win32/profile.h"
#include "platform/win32/text_mark.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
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
#include <unordered_map>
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

// A profile file as read: its bytes and an index of its sections (the
// first of each name is the one read). The keys of a section are indexed
// the first time it is looked up (the first line of each key is the one
// read), so a lookup costs a few probes whatever the file's size, and a
// section nobody asks for costs nothing but its header's place. Lines are
// named by the offset where they begin.
class ParsedFile {
 public:
  static constexpr size_t npos = std::string::npos;

  explicit ParsedFile(std::string data) : data_(std::move(data)) {
    ++g_parses;
    std::string_view name;
    // An editor's mark before the first line is no part of that line.
    for (size_t line = win32::Utf8MarkLength(data_.c_str()); line < data_.size(); line = Next(line)) {
      if (!IsSection(line, &name)) continue;
      firstSection_.try_emplace(name, headers_.size());
      headers_.push_back(line);
    }
    keys_.resize(headers_.size());
  }

  const std::string& Data() const { return data_; }

  // Where the line's text ends (before its CR LF or LF) and where the next
  // line begins (the file's size after the last one).
  size_t TextEnd(size_t line) const {
    const size_t feed = data_.find('\n', line);
    if (feed == npos) return data_.size();
    return feed > line && data_[feed - 1] == '\r' ? feed - 1 : feed;
  }
  size_t Next(size_t line) const {
    const size_t feed = data_.find('\n', line);
    return feed == npos ? data_.size() : feed + 1;
  }
  std::string_view Text(size_t line) const {
    return std::string_view(data_).substr(line, TextEnd(line) - line);
  }
  bool HasEnding(size_t line) const { return Next(line) > TextEnd(line); }

  bool IsSection(size_t line, std::string_view* name = nullptr) const {
    std::string_view t = Trim(Text(line));
    if (t.empty() || t.front() != '[') return false;
    size_t close = t.find(']');
    if (name) *name = Trim(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1));
    return true;
  }
  bool IsKey(size_t line, std::string_view* key, std::string_view* value) const {
    std::string_view t = Trim(Text(line));
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(t.substr(0, eq));
    *value = Trim(t.substr(eq + 1));
    return true;
  }

  // Every section header, in file order.
  const std::vector<size_t>& Headers() const { return headers_; }

  // The first section of that name: its header line and where it ends (the
  // next header or the file's end); header is npos when there is none.
  struct SectionRange {
    size_t header = npos;
    size_t end = 0;
  };
  SectionRange FindSection(std::string_view name) const {
    auto it = firstSection_.find(name);
    if (it == firstSection_.end()) return {};
    return Range(it->second);
  }

  // The line of the key in the first section of that name, or npos.
  size_t FindKey(std::string_view section, std::string_view key) const {
    auto it = firstSection_.find(section);
    if (it == firstSection_.end()) return npos;
    const std::vector<size_t>& slots = KeysOf(it->second);
    if (slots.empty()) return npos;
    const size_t mask = slots.size() - 1;
    for (size_t slot = NameHash()(key) & mask;; slot = (slot + 1) & mask) {
      if (slots[slot] == 0) return npos;
      const size_t line = slots[slot] - 1;
      std::string_view name, value;
      if (IsKey(line, &name, &value) && SameName(name, key)) return line;
    }
  }

  static uint64_t Parses() { return g_parses; }

 private:
  static inline std::atomic<uint64_t> g_parses{0};

  struct NameHash {
    size_t operator()(std::string_view s) const {
      uint64_t h = 1469598103934665603ull;  // FNV-1a over the lower-cased bytes
      for (char c : s) {
        unsigned char x = static_cast<unsigned char>(c);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        h = (h ^ x) * 1099511628211ull;
      }
      return size_t(h ^ (h >> 32));
    }
  };
  struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const { return SameName(a, b); }
  };

  SectionRange Range(size_t section) const {
    return {headers_[section], section + 1 < headers_.size() ? headers_[section + 1] : data_.size()};
  }

  // The section's keys as an open-addressed table of their lines (+ 1; 0 is
  // an empty slot), made at its first lookup.
  const std::vector<size_t>& KeysOf(size_t section) const {
    std::lock_guard lock(keysMutex_);
    std::unique_ptr<std::vector<size_t>>& table = keys_[section];
    if (table) return *table;
    table = std::make_unique<std::vector<size_t>>();
    const SectionRange r = Range(section);
    std::vector<size_t> lines;
    std::string_view key, value;
    for (size_t line = Next(r.header); line < r.end; line = Next(line))
      if (IsKey(line, &key, &value)) lines.push_back(line);
    if (lines.empty()) return *table;
    size_t capacity = 16;
    while (capacity < lines.size() * 2) capacity *= 2;
    table->assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t line : lines) {
      IsKey(line, &key, &value);
      for (size_t slot = NameHash()(key) & mask;; slot = (slot + 1) & mask) {
        size_t& at = (*table)[slot];
        std::string_view other, otherValue;
        if (at == 0) {
          at = line + 1;
          break;
        }
        if (IsKey(at - 1, &other, &otherValue) && SameName(other, key)) break;  // a later line of a key
      }
    }
    return *table;
  }

  std::string data_;
  std::vector<size_t> headers_;
  std::unordered_map<std::string_view, size_t, NameHash, NameEqual> firstSection_;
  mutable std::mutex keysMutex_;
  mutable std::vector<std::unique_ptr<std::vector<size_t>>> keys_;
};

bool ReadAll(int fd, std::string& data) {
  char chunk[65536];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.append(chunk, size_t(n));
  }
  return true;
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
// since (a write replaces it by a new inode) is not opened again, one stat
// instead. Windows keeps its profile files in memory as well. A file read
// again with the same bytes keeps its index.
struct ReadFile {
  Stamp stamp;
  bool trusted = false;  // the stamp had settled when the file was read
  std::shared_ptr<const ParsedFile> parsed;
};
struct ReadFiles {
  std::mutex mutex;
  std::map<std::string, ReadFile> files;
};
ReadFiles& Read() {
  static ReadFiles* read = new ReadFiles;  // lives to the end
  return *read;
}

bool SettledFor(const timespec& stamp, const timespec& now) {
  constexpr int64_t kSettledNs = 100'000'000;  // many ticks of the file times' clock
  return (int64_t(now.tv_sec) - stamp.tv_sec) * 1'000'000'000 + (now.tv_nsec - stamp.tv_nsec) > kSettledNs;
}

std::shared_ptr<const ParsedFile> ReadParsed(const char* fileName) {
  static const auto kEmpty = std::make_shared<const ParsedFile>(std::string());
  ReadFiles& read = Read();
  std::shared_ptr<const ParsedFile> known;
  struct stat st;
  if (::stat(fileName, &st) == 0 && S_ISREG(st.st_mode)) {
    std::lock_guard lock(read.mutex);
    auto it = read.files.find(fileName);
    if (it != read.files.end()) {
      if (it->second.trusted && it->second.stamp == Stamp(st)) return it->second.parsed;
      known = it->second.parsed;
    }
  }
  // A folder or a named pipe in place of the file reads as an empty file.
  const int fd = win32::OpenRegularFile(fileName, O_RDONLY);
  if (fd < 0) return kEmpty;
  std::string data;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(size_t(st.st_size));
  const bool complete = ReadAll(fd, data);
  // File times come from a coarse clock: a file changed a moment ago could
  // change again within the same tick, same size, and keep its stamp. Such
  // a file is read again until its stamp is old enough to tell; while its
  // bytes stay the same, so does its index.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const bool stamped = complete && ::fstat(fd, &st) == 0;
  ::close(fd);
  std::shared_ptr<const ParsedFile> parsed =
      known && known->Data() == data ? known : std::make_shared<const ParsedFile>(std::move(data));
  if (stamped) {
    std::lock_guard lock(read.mutex);
    read.files.insert_or_assign(
        fileName, ReadFile{Stamp(st), SettledFor(st.st_mtim, now) && SettledFor(st.st_ctim, now), parsed});
  }
  return parsed;
}

bool WriteData(const char* fileName, const std::string& data) {
  const std::string temp = win32::TemporaryFor(fileName);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), std::streamsize(data.size()));
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  return win32::ReplaceFileDurably(temp, fileName);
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

uint64_t win32::ProfileParseCount() { return ParsedFile::Parses(); }

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (!fileName) return CopyOut(Trim(defaultValue ? defaultValue : ""), buffer, size);
  const std::shared_ptr<const ParsedFile> parsed = ReadParsed(fileName);
  const ParsedFile& file = *parsed;
  if (!section) {
    std::vector<std::string> names;
    std::string_view name;
    for (size_t header : file.Headers())
      if (file.IsSection(header, &name)) names.emplace_back(name);
    return CopyList(names, buffer, size);
  }
  if (!key) {
    std::vector<std::string> keys;
    const ParsedFile::SectionRange r = file.FindSection(section);
    if (r.header != ParsedFile::npos) {
      std::string_view k, v;
      for (size_t line = file.Next(r.header); line < r.end; line = file.Next(line))
        if (file.IsKey(line, &k, &v)) keys.emplace_back(k);
    }
    return CopyList(keys, buffer, size);
  }
  const size_t line = file.FindKey(section, key);
  if (line != ParsedFile::npos) {
    std::string_view k, v;
    file.IsKey(line, &k, &v);
    return CopyOut(Unquote(v), buffer, size);
  }
  return CopyOut(Trim(defaultValue ? defaultValue : ""), buffer, size);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section || !fileName) return FALSE;
  // A line break would end the line early and let the rest write keys or
  // sections of its own: such names and values are refused.
  for (LPCSTR text : {section, key, value})
    if (text && std::strpbrk(text, "\r\n")) return FALSE;
  const std::shared_ptr<const ParsedFile> parsed = ReadParsed(fileName);
  const ParsedFile& file = *parsed;
  const std::string& data = file.Data();
  const ParsedFile::SectionRange r = file.FindSection(section);
  const std::string crlf = "\r\n";
  // The file with the bytes [from, to) replaced by `text`, written out.
  const auto write = [&data, fileName](size_t from, size_t to, std::string_view text) {
    std::string out;
    out.reserve(data.size() - (to - from) + text.size());
    out.append(data, 0, from).append(text).append(data, to, std::string::npos);
    return WriteData(fileName, out) ? TRUE : FALSE;
  };

  if (!key) {
    if (r.header == ParsedFile::npos) return TRUE;
    return write(r.header, r.end, {});
  }

  if (r.header != ParsedFile::npos) {
    const size_t line = file.FindKey(section, key);
    if (line != ParsedFile::npos) {
      if (!value) return write(line, file.Next(line), {});
      std::string_view k, v;
      file.IsKey(line, &k, &v);
      const std::string text = std::string(k) + "=" + value;
      // The same line again leaves the file as it is: no rewrite (each
      // one is a durable replace of the whole file, and settings are
      // written again unchanged many times as the game starts).
      if (text == file.Text(line)) return TRUE;
      return write(line, file.TextEnd(line), text);
    }
    if (!value) return TRUE;
    // The new key goes after the section's last line that is not blank.
    size_t lastContent = r.header;
    for (size_t l = file.Next(r.header); l < r.end; l = file.Next(l))
      if (!Trim(file.Text(l)).empty()) lastContent = l;
    std::string text = file.HasEnding(lastContent) ? std::string() : crlf;
    text.append(key).append("=").append(value).append(crlf);
    const size_t at = file.Next(lastContent);
    return write(at, at, text);
  }

  if (!value) return TRUE;
  const bool lineOpen = data.size() > win32::Utf8MarkLength(data.c_str()) && data.back() != '\n';
  std::string text = lineOpen ? crlf : std::string();
  text.append("[").append(section).append("]").append(crlf);
  text.append(key).append("=").append(value).append(crlf);
  return write(data.size(), data.size(), text);
}
