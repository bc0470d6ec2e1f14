#include "platform/win32/path.h"

#include "platform/win32/win32.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string LowerKey(std::string_view s) {
  std::string k(s);
  for (char& c : k) c = AsciiLower(c);
  return k;
}

std::string Join(const std::string& folder, const std::string& name) {
  std::string out;
  out.reserve(folder.size() + name.size() + 1);
  out.append(folder);
  if (!folder.empty() && folder.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

struct PathState {
  std::mutex mutex;
  // folder (host path) -> lower-case name -> name as stored on disk
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> listings;
  std::array<std::string, 26> drives;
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

const std::unordered_map<std::string, std::string>& Scan(PathState& s, const std::string& folder) {
  auto& listing = s.listings[folder];
  listing.clear();
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      // Keep the first spelling seen when two names differ only by case.
      listing.emplace(LowerKey(name), std::string(name));
    }
    ::closedir(dir);
  }
  return listing;
}

// Finds the on-disk spelling of one component of a folder; empty when none.
std::string MatchComponent(PathState& s, const std::string& folder, const std::string& name) {
  const std::string key = LowerKey(name);
  auto it = s.listings.find(folder);
  if (it != s.listings.end()) {
    auto hit = it->second.find(key);
    if (hit != it->second.end() && Exists(Join(folder, hit->second))) return hit->second;
  }
  const auto& fresh = Scan(s, folder);
  auto hit = fresh.find(key);
  return hit == fresh.end() ? std::string() : hit->second;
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
      std::string found = MatchComponent(s, out.empty() ? std::string() : out, part);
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

void win32::ForgetPathCache() {
  PathState& s = State();
  std::lock_guard lock(s.mutex);
  s.listings.clear();
}
