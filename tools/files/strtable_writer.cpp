#include "tools/files/strtable_writer.h"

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
