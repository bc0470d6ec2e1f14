#include "engine/files/string_manager.h"

#include "engine/base/byte_order.h"
#include "engine/files/file_manager.h"

#include <cstring>

namespace {

constexpr char kMagic[12] = {'S', 'T', 'R', 'v', '0', '2', '.', '0', '0', '.', '0', '0'};
constexpr uint32_t kMaxTextLength = 65536;  // a text with its zero


// Closes the handle however the load ends.
struct HandleGuard {
  CFileManager* files;
  int32_t handle;
  ~HandleGuard() { files->Close(handle); }
};

}  // namespace

CStringManager::~CStringManager() = default;

bool CStringManager::AddTable(const TableDesc& desc) {
  if (!files_ || !desc.fileName) return false;
  int32_t handle = 0;
  const bool opened = files_->Open(&handle, desc.fileName, "rb");
  HandleGuard guard{files_, handle};
  if (!opened) return false;

  uint8_t head[20];
  if (files_->ReadFileData(handle, head, 12) != 12 || std::memcmp(head, kMagic, 12) != 0) return false;
  if (files_->ReadFileData(handle, head + 12, 8) != 8) return false;
  const uint32_t headerValue = LoadLe32(head + 12);
  const uint32_t count = LoadLe32(head + 16);

  Table table;
  table.fileName = desc.fileName;
  table.first = desc.first;
  table.last = desc.last;
  // Records are read one by one: a count larger than the file ends at the
  // first short read instead of reserving memory for it.
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t r[16];
    if (files_->ReadFileData(handle, r, 16) != 16) return false;
    Entry& e = table.entries[LoadLe32(r)];
    e.secondLength = LoadLe32(r + 4);
    e.mainLength = LoadLe32(r + 8);
    e.kept = LoadLe32(r + 12);
    if (e.secondLength > kMaxTextLength || e.mainLength > kMaxTextLength) return false;
  }
  std::vector<char> text(kMaxTextLength + 1);
  auto readText = [&](uint32_t length, std::string& out) {
    if (length == 0) return true;
    if (files_->ReadFileData(handle, text.data(), static_cast<int32_t>(length)) != static_cast<int32_t>(length))
      return false;
    text[length] = '\0';
    out.assign(text.data());  // up to the first zero
    return true;
  };
  for (auto& [key, e] : table.entries) {
    if (!readText(e.secondLength, e.second) || !readText(e.mainLength, e.main)) return false;
  }
  headerValue_ = headerValue;
  tables_.push_back(std::move(table));
  return true;
}

const CStringManager::Entry* CStringManager::Find(uint32_t number) const {
  for (const Table& t : tables_) {
    if (number < t.first || number > t.last) continue;
    auto it = t.entries.find(number - t.first);
    return it == t.entries.end() ? nullptr : &it->second;  // later tables are never consulted
  }
  return nullptr;
}

const char* CStringManager::GetString(uint32_t number) const {
  if (number == 0) return "";
  const Entry* e = Find(number);
  return e ? e->main.c_str() : "";
}

bool CStringManager::GetStrings(uint32_t number, std::string& main, std::string& second) const {
  const Entry* e = Find(number);
  if (!e) return false;
  main = e->main;
  second = e->second;
  return true;
}

bool CStringManager::HasSecondText(uint32_t number) const {
  const Entry* e = Find(number);
  return e && !e->second.empty();
}

void CStringManager::Clear() { tables_.clear(); }
