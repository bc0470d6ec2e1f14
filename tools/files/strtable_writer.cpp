#include "tools/files/strtable_writer.h"

#include <cstdlib>

#include <map>

#include "tools/files/put_le32.h"

namespace tools {

std::vector<uint8_t> BuildStringTable(const std::vector<StringEntry>& entries, uint32_t headerValue) {
  static const uint8_t kMagic[12] = {'S', 'T', 'R', 'v', '0', '2', '.', '0', '0', '.', '0', '0'};
  std::vector<uint8_t> out(kMagic, kMagic + 12);
  PutLe32(out, headerValue);
  PutLe32(out, static_cast<uint32_t>(entries.size()));
  std::map<uint32_t, const StringEntry*> byKey;
  for (const StringEntry& e : entries) {
    PutLe32(out, e.key);
    PutLe32(out, static_cast<uint32_t>(e.second.size() + 1));
    PutLe32(out, static_cast<uint32_t>(e.main.size() + 1));
    PutLe32(out, e.extra);
    byKey[e.key] = &e;
  }
  for (const auto& [key, e] : byKey) {
    out.insert(out.end(), e->second.begin(), e->second.end());
    out.push_back(0);
    out.insert(out.end(), e->main.begin(), e->main.end());
    out.push_back(0);
  }
  return out;
}

}  // namespace tools

namespace tools {
namespace {
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

bool ParseStringListing(const std::string& text, std::vector<StringEntry>& entries, std::string& error) {
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    char* stop = nullptr;
    const unsigned long key = std::strtoul(line.c_str(), &stop, 10);
    if (tab == std::string::npos || tab == 0 || stop != line.c_str() + tab) {
      error = "line " + std::to_string(number) + ": expected <key><tab><text>";
      return false;
    }
    StringEntry e;
    e.key = static_cast<uint32_t>(key);
    const std::string rest = line.substr(tab + 1);
    const size_t second = rest.find('\t');
    e.main = Unescape(rest.substr(0, second));
    if (second != std::string::npos) e.second = Unescape(rest.substr(second + 1));
    entries.push_back(std::move(e));
  }
  return true;
}
}  // namespace tools
