// Writer of ".bf" archives: stored and LZSS-packed entries in nested folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

class BigFileWriter {
 public:
  // Adds a file; its path separates folders with "\" or "/". A packed file
  // is LZSS-coded. A later file of the same path (any case) replaces it.
  void AddFile(const std::string& path, const std::vector<uint8_t>& data, bool packed);
  void AddFile(const std::string& path, const std::string& text, bool packed) {
    AddFile(path, std::vector<uint8_t>(text.begin(), text.end()), packed);
  }
  // The archive's bytes: the header, the entries' data, then the directory.
  std::vector<uint8_t> Build() const;
  // Writes Build() to a host file; false when it cannot be written.
  bool WriteTo(const std::string& hostPath) const;
  size_t FileCount() const { return files_.size(); }
  // Adds every file under a host folder, named by its path relative to the
  // folder. A link that cannot be resolved (one that loops, for instance) is
  // skipped, its path and the reason appended to `skipped`. False, with the reason in
  // `error`, when the folder cannot be walked.
  bool AddFolder(const std::filesystem::path& folder, bool packed, std::vector<std::string>& skipped,
                 std::string& error);

 private:
  struct File {
    std::vector<std::string> folders;
    std::string name;
    std::vector<uint8_t> data;
    bool packed;
  };
  std::vector<File> files_;
};

}  // namespace tools
