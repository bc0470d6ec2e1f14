#include "engine/math3d/strutil.h"

#include "platform/win32/codepage.h"

namespace {
constexpr char kSeparators[] = "/\\";
}

std::string ExtractFileName(const std::string& path) {
  const auto cut = path.find_last_of(kSeparators);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ExtractFilePath(const std::string& path) {
  const auto cut = path.find_last_of(kSeparators);
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string RemoveExtension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos) return path;
  const auto cut = path.find_last_of(kSeparators);
  if (cut != std::string::npos && dot < cut) return path;
  return path.substr(0, dot);
}

std::string GetFileExtension(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return std::string();
  return name.substr(dot + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + '/' + name;
}

void MakeUpper(std::string& text) { win32::MakeUpperCp(text); }

void MakeLower(std::string& text) { win32::MakeLowerCp(text); }

std::string ToUpper(const std::string& text) {
  std::string copy = text;
  MakeUpper(copy);
  return copy;
}

std::string ToLower(const std::string& text) {
  std::string copy = text;
  MakeLower(copy);
  return copy;
}

std::pair<std::string, std::string::size_type> NextTokenAt(const std::string& source, std::string::size_type start,
                                                           const std::string& delimiters) {
  if (start >= source.size()) return {std::string(), std::string::npos};
  const auto d = source.find_first_of(delimiters, start);
  if (d == std::string::npos) return {source.substr(start), std::string::npos};
  if (d == source.size() - 1) return {source.substr(start, d - start), std::string::npos};
  return {source.substr(start, d - start), d + 1};
}

std::pair<std::string, std::string::size_type> NextToken(const std::string& source, const std::string& delimiters,
                                                         std::string::size_type start) {
  if (start == std::string::npos) return {std::string(), std::string::npos};
  return NextTokenAt(source, start, delimiters);
}
