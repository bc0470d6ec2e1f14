#include "platform/win32/path.h"

#include "platform/win32/codepage.h"
#include "platform/win32/win32.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The matching key of a name in the game's code page: its bytes through the
// code page's lower-case table.
std::string LowerKey(std::string_view s) {
  std::string k(s);
  win32::MakeLowerCp(k);
  return k;
}

bool IsAscii(std::string_view s);

// The matching key of a name on disk. Hosts spell names in UTF-8, so a name
// that reads as UTF-8 in the code page is keyed by its code-page spelling;
// any other name (raw code-page bytes copied as they were) by its bytes.
std::string DiskKey(std::string_view name) {
  std::string converted;
  if (!IsAscii(name) && win32::TryUtf8ToCodePage(std::string(name), converted)) return LowerKey(converted);
  return LowerKey(name);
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
  int codePage = 1252;  // the code page the cached listings were keyed in
};

// Leaked on purpose: files may be opened while statics are being destroyed.
PathState& PathStateOf() {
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
      listing.names.emplace(DiskKey(name), std::string(name));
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
std::string ToUtf8(const std::string& name) {
  if (IsAscii(name)) return name;
  std::string out;
  return win32::TryCodePageToUtf8(name, out) ? out : name;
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
  PathState& s = PathStateOf();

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
  if (s.codePage != win32::GetCodePage()) {  // keys of another code page
    s.listings.clear();
    s.codePage = win32::GetCodePage();
  }
  std::string out = root;
  bool matching = true;  // once a component is missing, the rest keep their spelling
  for (const std::string& part : parts) {
    std::string candidate = Join(out, part);
    if (matching && part != ".." && !Exists(candidate)) {
      std::string found = MatchComponent(s, out, part);
      if (found.empty() && !IsAscii(part)) {
        // Code-page bytes: the name as the host spells it, in UTF-8.
        const std::string utf8 = ToUtf8(part);
        if (Exists(Join(out, utf8))) found = utf8;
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
  PathState& s = PathStateOf();
  std::lock_guard lock(s.mutex);
  s.drives[upper - 'A'] = folder ? folder : "";
}

void win32::SetPathCodePage(unsigned codePage) { win32::SetCodePage(static_cast<int>(codePage)); }

void win32::ForgetPathCache() {
  PathState& s = PathStateOf();
  std::lock_guard lock(s.mutex);
  s.listings.clear();
}
