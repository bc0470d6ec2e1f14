// Reads printed PDFs back with the poppler command-line tools (pdfinfo,
// pdftotext, pdftoppm), and gives each test a fresh folder for its prints.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pdf_tools {

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The value of a pdfinfo field ("Pages", "Page size"), trimmed.
inline std::string Info(const std::string& pdf, const std::string& field) {
  std::string info = Run("pdfinfo " + Quote(pdf));
  size_t at = info.find(field + ":");
  if (at == std::string::npos) return "";
  size_t start = info.find_first_not_of(' ', at + field.size() + 1);
  return info.substr(start, info.find('\n', start) - start);
}

inline int Pages(const std::string& pdf) { return std::atoi(Info(pdf, "Pages").c_str()); }

// The text of one page (1-based), or of all pages with page 0.
inline std::string Text(const std::string& pdf, int page = 0) {
  std::string range = page > 0 ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : "";
  return Run("pdftotext " + range + Quote(pdf) + " -");
}

// One page rasterised at `dpi` as 0x00RRGGBB, top row first.
struct Raster {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Raster Rasterise(const std::string& pdf, int page, int dpi) {
  std::string base = pdf + ".raster";
  Run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
      " -singlefile " + Quote(pdf) + " " + Quote(base));
  Raster r;
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> r.width >> r.height >> max;
  in.get();
  if (magic != "P6" || r.width <= 0 || r.height <= 0) return {};
  std::vector<unsigned char> bytes(size_t(r.width) * size_t(r.height) * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  r.pixels.resize(size_t(r.width) * size_t(r.height));
  for (size_t i = 0; i < r.pixels.size(); ++i)
    r.pixels[i] = uint32_t(bytes[i * 3]) << 16 | uint32_t(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
  std::filesystem::remove(base + ".ppm");
  return r;
}

// The files of a folder, sorted.
inline std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A fresh folder that ORVEX_PRINT_DIR names while it lives, so that every
// print of the test lands there and none reaches a real printer.
class PrintFolder {
 public:
  PrintFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-print-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    setenv("ORVEX_PRINT_DIR", path_.c_str(), 1);
    unsetenv("ORVEX_PRINT_DEVICE");
  }
  ~PrintFolder() {
    unsetenv("ORVEX_PRINT_DIR");
    unsetenv("ORVEX_PRINT_DEVICE");
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  PrintFolder(const PrintFolder&) = delete;
  PrintFolder& operator=(const PrintFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The PDFs kept so far.
  std::vector<std::string> Pdfs() const {
    std::vector<std::string> out;
    for (const std::string& f : Files(path_))
      if (f.size() > 4 && f.compare(f.size() - 4, 4, ".pdf") == 0) out.push_back(f);
    return out;
  }

 private:
  std::string path_;
};

}  // namespace pdf_tools
