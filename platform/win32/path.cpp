#include "platform/win32/path.h"

#include "platform/win32/win32.h"

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The matching key of a name: ASCII letters, and the Latin-1 and basic
// Cyrillic capitals of UTF-8 names, folded to lower case.
std::string LowerKey(std::string_view s) {
  std::string k(s);
  for (size_t i = 0; i < k.size(); ++i) {
    auto c = static_cast<unsigned char>(k[i]);
    if (c >= 'A' && c <= 'Z') {
      k[i] = static_cast<char>(c + 32);
    } else if (i + 1 < k.size() && (c == 0xC3 || c == 0xD0)) {
      auto n = static_cast<unsigned char>(k[i + 1]);
      if (c == 0xC3 && n >= 0x80 && n <= 0x9E && n != 0x97) {  // U+00C0..U+00DE but the sign
        k[i + 1] = static_cast<char>(n + 0x20);
      } else if (c == 0xD0 && n >= 0x90 && n <= 0x9F) {  // U+0410..U+041F
        k[i + 1] = static_cast<char>(n + 0x20);
      } else if (c == 0xD0 && n >= 0xA0 && n <= 0xAF) {  // U+0420..U+042F
        k[i] = static_cast<char>(0xD1);
        k[i + 1] = static_cast<char>(n - 0x20);
      }
      ++i;
    }
  }
  return k;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string Join(const std::string& folder, const std::string& name) {
  std::string out;
  out.reserve(folder.size() + name.size() + 1);
  out.append(folder);
  if (!folder.empty() && folder.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

struct Listing {
  std::unordered_map<std::string, std::string> names;  // lower-case name -> name on disk
  struct timespec modified {};
};

struct PathState {
  std::mutex mutex;
  std::unordered_map<std::string, Listing> listings;  // by folder (host path)
  std::array<std::string, 26> drives;
  unsigned codePage = 1252;
  iconv_t toUtf8 = reinterpret_cast<iconv_t>(-1);
};

// Leaked on purpose: files may be opened while statics are being destroyed.
PathState& State() {
  static auto* state = new PathState();
  return *state;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether a cached listing may be out of date: the folder changed since, or
// changed so recently that a change within the clock's granularity could be
// hidden.
bool MayBeStale(const Listing& listing, const struct stat& st) {
  if (st.st_mtim.tv_sec != listing.modified.tv_sec || st.st_mtim.tv_nsec != listing.modified.tv_nsec) return true;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - st.st_mtim.tv_sec < 2;
}

const Listing& Scan(PathState& s, const std::string& folder, const struct stat& st) {
  Listing& listing = s.listings[folder];
  listing.names.clear();
  listing.modified = st.st_mtim;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      // Keep the first spelling seen when two names differ only by case.
      listing.names.emplace(LowerKey(name), std::string(name));
    }
    ::closedir(dir);
  }
  return listing;
}

// Finds the on-disk spelling of one component of a folder; empty when none.
// A miss rescans the folder when it may have changed since it was listed.
std::string MatchComponent(PathState& s, const std::string& folder, const std::string& name) {
  struct stat st;
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  const std::string key = LowerKey(name);
  auto it = s.listings.find(folder);
  if (it != s.listings.end()) {
    auto hit = it->second.names.find(key);
    if (hit != it->second.names.end() && Exists(Join(folder, hit->second))) return hit->second;
    if (!MayBeStale(it->second, st)) return {};
  }
  const Listing& fresh = Scan(s, folder, st);
  auto hit = fresh.names.find(key);
  return hit == fresh.names.end() ? std::string() : hit->second;
}

// A name in the game's code page as UTF-8, the host's spelling of names;
// the name unchanged when it is ASCII or does not convert.
std::string ToUtf8(PathState& s, const std::string& name) {
  if (IsAscii(name)) return name;
  if (s.toUtf8 == reinterpret_cast<iconv_t>(-1)) {
    char from[16];
    if (s.codePage == 950)
      std::snprintf(from, sizeof from, "BIG5");
    else
      std::snprintf(from, sizeof from, "CP%u", s.codePage);
    s.toUtf8 = iconv_open("UTF-8", from);
    if (s.toUtf8 == reinterpret_cast<iconv_t>(-1)) return name;
  }
  iconv(s.toUtf8, nullptr, nullptr, nullptr, nullptr);
  std::string out(name.size() * 4, '\0');
  char* in = const_cast<char*>(name.data());
  size_t inLeft = name.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  if (iconv(s.toUtf8, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) return name;
  out.resize(out.size() - outLeft);
  return out;
}

std::string DriveRoot(PathState& s, char letter) {
  char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
  if (upper < 'A' || upper > 'Z') return {};
  {
    std::lock_guard lock(s.mutex);
    if (!s.drives[upper - 'A'].empty()) return s.drives[upper - 'A'];
  }
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  std::string config = module;
  size_t cut = config.find_last_of('/');
  config = (cut == std::string::npos ? std::string() : config.substr(0, cut + 1)) + "config.ini";
  char key[2] = {upper, '\0'};
  char value[MAX_PATH];
  GetPrivateProfileStringA("DRIVES", key, "", value, MAX_PATH, config.c_str());
  return value;
}

}  // namespace

std::string win32::ResolvePath(const char* path) {
  if (!path) return {};
  std::string_view p = path;
  PathState& s = State();

  std::string root;  // the host folder the components are resolved under
  bool absolute = false;
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    root = DriveRoot(s, p[0]);
    if (root.empty()) return {};
    p.remove_prefix(2);
    absolute = true;
  } else if (!p.empty() && (p[0] == '/' || p[0] == '\\')) {
    root = "/";
    absolute = true;
  }

  // Lexical folding of "." and "..": a ".." that would climb above the start
  // of a relative path is kept.
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t end = p.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = p.size();
    std::string_view part = p.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;  // ".." at a root stays at the root
    }
    parts.emplace_back(part);
  }

  std::lock_guard lock(s.mutex);
  std::string out = root;
  bool matching = true;  // once a component is missing, the rest keep their spelling
  for (const std::string& part : parts) {
    std::string candidate = Join(out, part);
    if (matching && part != ".." && !Exists(candidate)) {
      std::string found = MatchComponent(s, out, part);
      if (found.empty() && !IsAscii(part)) {
        // Code-page bytes: the name as the host spells it, in UTF-8.
        const std::string utf8 = ToUtf8(s, part);
        found = Exists(Join(out, utf8)) ? utf8 : MatchComponent(s, out, utf8);
        if (found.empty()) found = utf8, matching = false;  // a new name is created in UTF-8
      }
      if (found.empty()) {
        matching = false;
      } else {
        candidate = Join(out, found);
      }
    }
    out = std::move(candidate);
  }
  if (out.empty()) return std::string(1, '.');
  return out;
}

void win32::SetDriveRoot(char letter, const char* folder) {
  char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
  if (upper < 'A' || upper > 'Z') return;
  PathState& s = State();
  std::lock_guard lock(s.mutex);
  s.drives[upper - 'A'] = folder ? folder : "";
}

void win32::SetPathCodePage(unsigned codePage) {
  PathState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.codePage == codePage) return;
  if (s.toUtf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(s.toUtf8);
  s.toUtf8 = reinterpret_cast<iconv_t>(-1);
  s.codePage = codePage;
}

void win32::ForgetPathCache() {
  PathState& s = State();
  std::lock_guard lock(s.mutex);
  s.listings.clear();
}
