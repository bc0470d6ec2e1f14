#include "tools/files/bigfile_writer.h"

#include "tools/files/lzss_encoder.h"
#include "tools/files/put_le32.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace tools {
namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

struct Node {
  std::string name;
  std::map<std::string, std::unique_ptr<Node>> folders;  // by lower-case name
  std::map<std::string, std::pair<std::string, size_t>> files;  // lower-case -> (name, index)
};

}  // namespace

void BigFileWriter::AddFile(const std::string& path, const std::vector<uint8_t>& data, bool packed) {
  File f;
  size_t pos = 0;
  while (true) {
    size_t end = path.find_first_of("/\\", pos);
    if (end == std::string::npos) {
      f.name = path.substr(pos);
      break;
    }
    if (end > pos) f.folders.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  f.data = data;
  f.packed = packed;
  for (File& old : files_) {
    if (Lower(old.name) == Lower(f.name) && old.folders.size() == f.folders.size() &&
        std::equal(old.folders.begin(), old.folders.end(), f.folders.begin(),
                   [](const std::string& a, const std::string& b) { return Lower(a) == Lower(b); })) {
      old = std::move(f);
      return;
    }
  }
  files_.push_back(std::move(f));
}

std::vector<uint8_t> BigFileWriter::Build() const {
  constexpr uint32_t kDataBase = 32;
  std::vector<uint8_t> out(kDataBase, 0);
  std::vector<uint32_t> offsets(files_.size());
  Node root;
  uint32_t folderCount = 0;
  for (size_t i = 0; i < files_.size(); ++i) {
    const File& f = files_[i];
    offsets[i] = static_cast<uint32_t>(out.size() - kDataBase);
    std::vector<uint8_t> stored = f.packed ? LzssEncode(f.data) : f.data;
    out.insert(out.end(), stored.begin(), stored.end());
    Node* node = &root;
    for (const std::string& folder : f.folders) {
      auto& slot = node->folders[Lower(folder)];
      if (!slot) {
        slot = std::make_unique<Node>();
        slot->name = folder;
        ++folderCount;
      }
      node = slot.get();
    }
    node->files[Lower(f.name)] = {f.name, i};
  }
  const uint32_t treeOffset = static_cast<uint32_t>(out.size());
  auto writeNode = [&](auto&& self, const Node& node) -> void {
    PutLe32(out, static_cast<uint32_t>(node.folders.size() + node.files.size()));
    for (const auto& [key, sub] : node.folders) {
      PutLe32(out, static_cast<uint32_t>(sub->name.size()));
      out.insert(out.end(), sub->name.begin(), sub->name.end());
      PutLe32(out, 1);
      self(self, *sub);
    }
    for (const auto& [key, file] : node.files) {
      const File& f = files_[file.second];
      PutLe32(out, static_cast<uint32_t>(f.name.size()));
      out.insert(out.end(), f.name.begin(), f.name.end());
      PutLe32(out, 2);
      PutLe32(out, static_cast<uint32_t>(f.data.size()));
      PutLe32(out, f.packed ? 1 : 0);
      PutLe32(out, offsets[file.second]);
    }
  };
  writeNode(writeNode, root);

  static const char kSignature[16] = {'Z', 'o', 'r', 'l', 'B', 'F', ' ', '-', ' ', '2', '.', '0', '2', '.', '0', 0x1A};
  std::vector<uint8_t> header(kSignature, kSignature + 16);
  PutLe32(header, folderCount);
  PutLe32(header, static_cast<uint32_t>(files_.size()));
  PutLe32(header, treeOffset);
  PutLe32(header, kDataBase);
  std::copy(header.begin(), header.end(), out.begin());
  return out;
}

bool BigFileWriter::WriteTo(const std::string& hostPath) const {
  std::vector<uint8_t> bytes = Build();
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool BigFileWriter::AddFolder(const std::filesystem::path& folder, bool packed, std::vector<std::string>& skipped,
                              std::string& error) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code statusError;
    const bool regular = std::filesystem::is_regular_file(std::filesystem::status(it->path(), statusError));
    if (statusError) {
      skipped.push_back(it->path().string() + ": " + statusError.message());
      continue;
    }
    if (!regular) continue;
    // Lexically: a link is named by its own path, not by its target's.
    std::string name = it->path().lexically_relative(folder).generic_string();
    std::ifstream in(it->path(), std::ios::binary);
    AddFile(name, std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            packed);
  }
  if (ec) error = ec.message();
  return !ec;
}

}  // namespace tools
