// File loaders: readers of automaton, scene-database and animation files
// parse from a standard input stream that a loader hands them, instead of
// opening files themselves. CBFLoader reads the whole file through the file
// manager (loose file or archive entry) at once and serves it from memory,
// so that the text parsers never reach the archive reader byte by byte.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/scene3d/loader.h"

class CFileManager;

class CBFLoader final : public CLoader {
 public:
  // Every name given to Open is prefixed with the base folder. Files are read
  // through the given file manager, or the core's when none is given.
  explicit CBFLoader(std::string baseFolder = std::string(), CFileManager* files = nullptr);
  // Streams still open are freed with the loader.
  ~CBFLoader();
  CBFLoader(const CBFLoader&) = delete;
  CBFLoader& operator=(const CBFLoader&) = delete;

  // The mode is accepted and ignored: the file is always read in binary.
  // Null when the file cannot be opened; no log line.
  std::istream* Open(const char* name, std::ios::openmode mode) override;
  // A stream that this loader did not hand out is ignored.
  void Close(std::istream* stream) override;

  size_t GetOpenCount() const { return streams_.size(); }

 private:
  std::string base_;
  CFileManager* files_;
  // Every stream handed out and not yet closed; each owns its copy of the file.
  std::map<std::istream*, std::unique_ptr<std::istringstream>> streams_;
};

// Reads a 32-bit little-endian length and that many characters from a file
// manager handle; a length below 1 gives an empty string. The string is
// emptied without reading when the handle is not open. Always true.
bool ReadFileString(CFileManager* files, int32_t handle, std::string& out);
