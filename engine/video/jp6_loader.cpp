#include "engine/video/jp6_loader.h"

#include "engine/base/byte_order.h"
#include "engine/base/log.h"
#include "engine/video/video_files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr const char* kAcceptedVersion = "v2.00.00";
// The n-th face handed out is this record (version 2) or offset (version 1).
constexpr uint32_t kOrderV2[CJP6Loader::kFaceCount] = {2, 0, 5, 1, 3, 4};
constexpr uint32_t kOrderV1[CJP6Loader::kFaceCount] = {4, 5, 0, 1, 2, 3};
constexpr size_t kChunkHeaderSize = 8;


void LogBadFile(const char* name) {
  LogMessage("Erreur ( CJP6Loader \\ OpenRead ) : %s n'est pas un fichier JP6 valide\n", name);
}

bool IsMagic(const char magic[4]) { return std::memcmp(magic, "JP6", 3) == 0; }

// Latin-1 texts, as the messages have always been stored.
const char* ErrorMessage(int32_t code) {
  switch (code) {
    case -8101: return "Erreur de lecture !";
    case -8102: return "Erreur allocation buffer de lecture !";
    case -8103: return "Erreur Lecture des donn\xE9s impossible !";
    case -8104: return "Erreur decompression des donn\xE9" "es impossible !";
    case -8105: return "Erreur interne !";
    case -8106: return "Erreur Source de donn\xE9 inconnu !";
    case -8107: return "Erreur Format de couleur inconnu !";
    case -8108: return "Erreur pointeur de fichier null !";
    case -8109: return "Erreur flux invalide !";
    case -8110: return "Erreur d'\xE9" "criture !";
    default: return "Erreur inconu !";
  }
}

}  // namespace

CJP6Loader::CJP6Loader() : m_faceCount(kFaceCount), m_faceIndex(0) {}

CJP6Loader::~CJP6Loader() = default;

void CJP6Loader::EncodeHeader(const Header& header, uint8_t out[kHeaderSize]) {
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, header.magic, 4);
  StoreLe32(out + 4, header.version);
  StoreLe16(out + 8, header.width);
  StoreLe16(out + 10, header.height);
  out[12] = header.bitsPerPixel;
  out[13] = header.faceCount;
  for (uint32_t i = 0; i < kFaceCount; ++i) {
    uint8_t* r = out + 14 + i * 16;
    StoreLe32(r, header.faces[i].recordSize);
    StoreLe32(r + 4, header.faces[i].offset);
    StoreLe32(r + 8, header.faces[i].size);
    StoreLe32(r + 12, header.faces[i].flags);
  }
}

CJP6Loader::Header CJP6Loader::DecodeHeader(const uint8_t in[kHeaderSize]) {
  Header header;
  std::memcpy(header.magic, in, 4);
  header.version = LoadLe32(in + 4);
  header.width = LoadLe16(in + 8);
  header.height = LoadLe16(in + 10);
  header.bitsPerPixel = in[12];
  header.faceCount = in[13];
  for (uint32_t i = 0; i < kFaceCount; ++i) {
    const uint8_t* r = in + 14 + i * 16;
    header.faces[i] = {LoadLe32(r), LoadLe32(r + 4), LoadLe32(r + 8), LoadLe32(r + 12)};
  }
  return header;
}

bool CJP6Loader::GetErrorText(int32_t code, char* buffer, size_t size) {
  if (buffer && size > 0) {
    const char* text = ErrorMessage(code);
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
  }
  return false;
}

bool CJP6Loader::CheckVersion(const char* text) {
  m_versionAccepted = text && std::strcmp(text, kAcceptedVersion) == 0;
  return m_versionAccepted;
}

void CJP6Loader::Release() {
  m_faceIndex = 0;
  m_stream.reset();
  if (m_handle != 0) GetVideoFileAccess()->Close(m_handle);
  m_handle = 0;
}

bool CJP6Loader::Close() {
  if (!m_versionAccepted || m_handle == 0) return false;
  Release();
  return true;
}

bool CJP6Loader::OpenRead(const char* name) {
  if (!m_versionAccepted) return false;
  // A file still open from an earlier call is closed, not leaked.
  Release();
  if (!name || !GetVideoFileAccess()->Open(&m_handle, name, "rb")) {
    m_handle = 0;
    return false;
  }
  m_stream = std::make_unique<CJpegReader>(m_handle);
  m_fileSize = m_stream->GetSize();
  m_header = Header{};

  uint8_t word[4];
  m_stream->Seek(4, false);
  if (!m_stream->Read(word, 4)) {
    LogBadFile(name);
    return false;
  }
  const uint32_t version = LoadLe32(word);
  m_stream->Seek(0, false);

  if (version == kVersion1) {
    uint8_t raw[kVersion1HeaderSize];
    if (!m_stream->Read(raw, sizeof raw) || std::memcmp(raw, "JP6", 3) != 0 ||
        LoadLe32(raw + 4) != kVersion1) {
      LogBadFile(name);
      return false;
    }
    std::memcpy(m_header.magic, raw, 4);
    m_header.version = kVersion1;
    // Each stream runs to the next offset, the last to the end of the file;
    // offsets out of order or past the end give empty faces.
    Header fileOrder;
    for (uint32_t i = 0; i < kFaceCount; ++i) {
      const uint32_t offset = LoadLe32(raw + 16 + i * 4);
      const uint32_t end = i + 1 < kFaceCount ? LoadLe32(raw + 16 + (i + 1) * 4) : m_fileSize;
      const uint32_t size = offset < end && offset <= m_fileSize ? std::min(end, m_fileSize) - offset : 0;
      fileOrder.faces[i] = {16, offset, size, 0};
    }
    for (uint32_t n = 0; n < kFaceCount; ++n) {
      m_header.faces[n] = fileOrder.faces[kOrderV1[n]];
      m_header.faces[n].flags = kJpeg | (1u << n);
    }
    TakeSizeFromFirstFace();
    return true;
  }
  if (version != kVersion2 && version != kVersion2Chunks) {
    LogBadFile(name);
    return false;
  }
  uint8_t raw[kHeaderSize];
  if (!m_stream->Read(raw, sizeof raw)) {
    LogBadFile(name);
    return false;
  }
  const Header fileOrder = DecodeHeader(raw);
  // The depth and face-count bytes are not checked: the faces are delivered
  // six and decoded to 24 bits whatever they say.
  if (!IsMagic(fileOrder.magic) || fileOrder.version > kVersion2Chunks) {
    LogBadFile(name);
    return false;
  }
  m_header = fileOrder;
  for (uint32_t n = 0; n < kFaceCount; ++n) m_header.faces[n] = fileOrder.faces[kOrderV2[n]];
  return true;
}

// Version 1 carries no face size: take it from the first face's picture, so
// that callers sizing their surfaces from GetWidth and GetHeight can read it.
void CJP6Loader::TakeSizeFromFirstFace() {
  const FaceRecord& face = m_header.faces[0];
  if (face.size == 0) return;
  const int32_t back = m_stream->Tell();
  m_stream->Seek(static_cast<int32_t>(face.offset), false);
  m_stream->SetReadSize(face.size);
  m_stream->ReadHeader();
  const int32_t w = m_stream->GetWidth(), h = m_stream->GetHeight();
  if (w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF) {
    m_header.width = static_cast<uint16_t>(w);
    m_header.height = static_cast<uint16_t>(h);
    m_header.bitsPerPixel = 24;
    m_header.faceCount = kFaceCount;
  }
  // The picture itself is decoded again when the face is read.
  m_stream = std::make_unique<CJpegReader>(m_handle);
  m_stream->Seek(back, false);
}

bool CJP6Loader::FaceInsideFile(const FaceRecord& face) const {
  return face.offset <= m_fileSize && face.size <= m_fileSize - face.offset;
}

bool CJP6Loader::ReadChunkHeader() {
  uint8_t raw[kChunkHeaderSize];
  if (!m_stream->Read(raw, sizeof raw)) return false;
  std::memcpy(m_chunkTag, raw, 4);
  m_chunkTag[3] = '\0';
  m_chunkValue = LoadLe32(raw + 4);
  return true;
}

bool CJP6Loader::ReadFace(Halvane::CSurface* target) {
  const CSurfaceView surface = ViewOf(target);
  std::unique_ptr<CJpegReader> stream;
  if (!ReadFaceStream(stream)) return false;
  if (stream) stream->Decode(surface);
  return true;
}

bool CJP6Loader::ReadFaceStream(std::unique_ptr<CJpegReader>& stream) {
  stream.reset();
  if (!m_versionAccepted || m_faceIndex >= m_faceCount || m_handle == 0 || !m_stream) return false;
  const FaceRecord& face = m_header.faces[m_faceIndex];
  // A face whose record or picture length points outside its data counts as
  // read, as a damaged picture does: the surface keeps what it held and the
  // faces after it are still read.
  if (!FaceInsideFile(face)) return SkipDamagedFace("hors du fichier");
  m_stream->Seek(static_cast<int32_t>(face.offset), false);
  uint32_t length = face.size;
  if (m_header.version == kVersion2Chunks) {
    if (face.size < kChunkHeaderSize || !ReadChunkHeader() || std::strcmp(m_chunkTag, "JPG") != 0) {
      LogMessage("Erreur ( CJP6Loader \\ ReadFace ) : face %u sans image JPG\n", m_faceIndex);
      return false;
    }
    // The length counts itself: at least 4, and the stream must stay
    // inside the face's data.
    if (m_chunkValue < 4 || m_chunkValue - 4 > face.size - kChunkHeaderSize)
      return SkipDamagedFace("longueur d'image hors de la face");
    length = m_chunkValue - 4;
  }
  stream = std::make_unique<CJpegReader>(m_handle);
  stream->SetReadSize(length);
  stream->ReadHeader();
  ++m_faceIndex;
  return true;
}

bool CJP6Loader::SkipDamagedFace(const char* why) {
  LogMessage("Erreur ( CJP6Loader \\ ReadFace ) : face %u %s\n", m_faceIndex, why);
  ++m_faceIndex;
  return true;
}

namespace {

// Sets the alpha byte of the pixels from the first-th (in row order) to the
// surface's end.
void SetAlphaFrom(const CSurfaceView& surface, size_t first, uint8_t alpha) {
  const size_t width = static_cast<size_t>(surface.width);
  const size_t pitchBytes = static_cast<size_t>(surface.pitch) * 4;
  for (size_t y = first / width; y < static_cast<size_t>(surface.height); ++y) {
    uint8_t* row = surface.pixels + y * pitchBytes + 3;
    for (size_t x = y == first / width ? first % width : 0; x < width; ++x) row[x * 4] = alpha;
  }
}

// Black, alpha 255, over the rows from `top` down and, above them, the
// columns from `left` on.
void FillBlackOutside(const CSurfaceView& surface, int32_t left, int32_t top) {
  const size_t pitchBytes = static_cast<size_t>(surface.pitch) * 4;
  static constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
  for (int32_t y = 0; y < surface.height; ++y) {
    uint8_t* row = surface.pixels + static_cast<size_t>(y) * pitchBytes;
    for (int32_t x = y < top ? left : 0; x < surface.width; ++x)
      std::memcpy(row + static_cast<size_t>(x) * 4, kBlack, 4);
  }
}

}  // namespace

size_t CJP6Loader::ApplyAlpha(const uint8_t* data, size_t size, const CSurfaceView& surface, bool skipOpaque) {
  // Runs fill the face row by row and carry on from a row's end to the next
  // row's start; decoding stops at the end of the payload or of the surface.
  if (!data || !surface.Holds(32)) return 0;
  const size_t width = static_cast<size_t>(surface.width);
  const size_t total = width * static_cast<size_t>(surface.height);
  const size_t pitchBytes = static_cast<size_t>(surface.pitch) * 4;
  // The alpha byte is the fourth in memory, the top byte of a little-endian
  // word.
  static_assert(std::endian::native == std::endian::little);
  constexpr uint32_t kColourMask = 0x00FFFFFFu;
  size_t reached = 0, x = 0, row = 0;  // row: the byte offset of the row's first pixel
  for (size_t i = 0; i + 1 < size && reached < total; i += 2) {
    size_t run = std::min<size_t>(size_t{data[i]} + 1, total - reached);
    const uint8_t alpha = data[i + 1];
    const uint32_t alphaBits = uint32_t{alpha} << 24;
    reached += run;
    if (skipOpaque && alpha == 255) {
      x += run;
      row += x / width * pitchBytes;
      x %= width;
      continue;
    }
    while (run > 0) {
      const size_t n = std::min(run, width - x);
      // Whole pixels, read and written as words: the compiler turns this
      // loop into vector code, which a byte store every fourth byte is not.
      uint8_t* to = surface.pixels + row + x * 4;
      for (size_t k = 0; k < n; ++k) {
        uint32_t pixel;
        std::memcpy(&pixel, to + k * 4, 4);
        pixel = (pixel & kColourMask) | alphaBits;
        std::memcpy(to + k * 4, &pixel, 4);
      }
      run -= n;
      x += n;
      if (x == width) {
        x = 0;
        row += pitchBytes;
      }
    }
  }
  return reached;
}

bool CJP6Loader::ReadExtra(Halvane::CSurface* target, uint32_t kind) {
  const CSurfaceView surface = ViewOf(target);
  // Works on the face read last: none before the first ReadFace.
  if (!m_versionAccepted || m_faceIndex == 0 || m_faceIndex > m_faceCount || m_handle == 0 ||
      !m_stream) {
    return false;
  }
  // Alpha goes into the fourth byte of 32-bit pixels: nothing else can
  // take it.
  if (kind == kAlpha && !surface.Holds(32)) return false;
  if ((m_header.faces[m_faceIndex - 1].flags & kind) == 0) {
    if (kind == kAlpha) SetAlphaFrom(surface, 0, 255);
    return false;
  }
  std::vector<std::vector<uint8_t>> alpha;
  const bool walked = WalkExtra(kind, kind == kAlpha ? &alpha : nullptr);
  for (const std::vector<uint8_t>& payload : alpha) ApplyAlpha(payload.data(), payload.size(), surface, false);
  return walked;
}

bool CJP6Loader::WalkExtra(uint32_t kind, std::vector<std::vector<uint8_t>>* alpha) {
  const FaceRecord& face = m_header.faces[m_faceIndex - 1];
  if (m_header.version != kVersion2Chunks) return false;
  if (!FaceInsideFile(face)) return false;

  const char* wanted = kind == kAlpha ? "AL" : kind == kDepth ? "ZBF" : "";
  m_stream->Seek(static_cast<int32_t>(face.offset), false);
  uint64_t walked = 0;
  while (walked < face.size) {
    if (!ReadChunkHeader()) return false;
    if (kind == kJpeg) return false;
    // A length below 4 would step backwards and walk for ever; a payload
    // past the face's data is damage.
    const uint64_t payloadEnd = walked + kChunkHeaderSize + (m_chunkValue >= 4 ? m_chunkValue - 4 : 0);
    if (m_chunkValue < 4 || payloadEnd > face.size) {
      LogMessage("Erreur ( CJP6Loader \\ ReadExtra ) : bloc invalide dans la face %u\n", m_faceIndex - 1);
      return false;
    }
    walked += uint64_t{m_chunkValue} + 4;
    const uint32_t payload = m_chunkValue - 4;
    if (std::strcmp(m_chunkTag, wanted) != 0 || kind != kAlpha || !alpha) {
      // Skipped, and so is the depth data: nothing here interprets it.
      m_stream->Seek(static_cast<int32_t>(payload), true);
      continue;
    }
    std::vector<uint8_t> data(payload);
    if (!m_stream->Read(data.data(), payload)) return false;
    alpha->push_back(std::move(data));
  }
  return true;
}

bool CJP6Loader::ReadPanoramaFace(PanoramaFace& face) {
  face.alpha.clear();
  face.hasAlpha = false;
  if (!ReadFaceStream(face.stream)) return false;
  if ((m_header.faces[m_faceIndex - 1].flags & kAlpha) != 0) face.hasAlpha = WalkExtra(kAlpha, &face.alpha);
  if (!face.hasAlpha) face.alpha.clear();
  return true;
}

int32_t CJP6Loader::DecodePanoramaFace(PanoramaFace& face, const CSurfaceView& surface, bool withAlpha) {
  if (!surface.Holds(32)) return JPEGLIB_ERR_BAD_OUTPUT;
  int32_t result = JPEGLIB_OK, rows = 0, columns = 0;
  if (face.stream) {
    columns = std::min(face.stream->GetWidth(), surface.width);
    result = face.stream->DecodeQuietly32(surface, &rows);
    face.stream.reset();
  }
  if (rows < surface.height || columns < surface.width) FillBlackOutside(surface, columns, rows);
  if (withAlpha && face.hasAlpha) {
    // The surface holds alpha 255 everywhere: the first plane's opaque runs
    // need no writing.
    size_t reached = 0;
    for (size_t i = 0; i < face.alpha.size(); ++i)
      reached = std::max(reached, ApplyAlpha(face.alpha[i].data(), face.alpha[i].size(), surface, i == 0));
    SetAlphaFrom(surface, reached, 0);
  }
  return result;
}

bool CJP6Loader::OpenWrite(const char* name, Halvane::CSurface* target) {
  const CSurfaceView surface = ViewOf(target);
  if (!m_versionAccepted || surface.bitsPerPixel != 24) return false;
  Release();
  if (!name || !GetVideoFileAccess()->Open(&m_handle, name, "wb")) {
    m_handle = 0;
    return false;
  }
  m_stream = std::make_unique<CJpegReader>(m_handle);
  m_header = Header{};
  std::memcpy(m_header.magic, "JP6", 4);
  m_header.version = kVersion2Chunks;
  m_header.width = static_cast<uint16_t>(surface.width);
  m_header.height = static_cast<uint16_t>(surface.height);
  m_header.bitsPerPixel = 24;
  m_header.faceCount = kFaceCount;
  for (uint32_t i = 0; i < kFaceCount; ++i) m_header.faces[i] = {16, 0, 0, kJpeg | (1u << i)};
  uint8_t raw[kHeaderSize];
  EncodeHeader(m_header, raw);
  return m_stream->Write(raw, sizeof raw);
}

bool CJP6Loader::BeginChunk(const char* tag) {
  if (!tag || std::strlen(tag) > 3 || !m_stream) return false;
  std::memset(m_chunkTag, 0, sizeof m_chunkTag);
  std::memcpy(m_chunkTag, tag, std::strlen(tag));
  m_chunkValue = static_cast<uint32_t>(m_stream->Tell());
  const uint8_t placeholder[4] = {};
  const bool tagWritten = m_stream->Write(m_chunkTag, 4);
  return m_stream->Write(placeholder, 4) && tagWritten;
}

bool CJP6Loader::EndChunk() {
  if (!m_stream) return false;
  const int32_t end = m_stream->Tell();
  m_stream->Seek(static_cast<int32_t>(m_chunkValue + 4), false);
  uint8_t length[4];
  StoreLe32(length, static_cast<uint32_t>(end) - m_chunkValue - 4);
  const bool written = m_stream->Write(length, 4);
  m_stream->Seek(end, false);
  return written;
}

bool CJP6Loader::WriteChunk(uint32_t kind, const void* data, uint32_t size) {
  if (!m_versionAccepted || m_handle == 0 || !m_stream) return false;
  if (kind == kJpeg) {
    if (m_faceIndex >= m_faceCount) return false;
    FaceRecord& face = m_header.faces[m_faceIndex];
    face.flags |= kJpeg;
    face.offset = static_cast<uint32_t>(m_stream->Tell());
    const bool begun = BeginChunk("JPG");
    const bool written = m_stream->Write(data, size);
    const bool ended = EndChunk();
    ++m_faceIndex;
    return begun && written && ended;
  }
  if (kind != kDepth && kind != kAlpha) return false;
  // Extra planes belong to the face written last: none before the first.
  if (m_faceIndex == 0 || m_faceIndex > m_faceCount) return false;
  if (!data || size == 0) return false;
  FaceRecord& face = m_header.faces[m_faceIndex - 1];
  const bool begun = BeginChunk(kind == kDepth ? "ZBF" : "AL");
  const bool written = m_stream->Write(data, size);
  const bool ended = EndChunk();
  // The face claims the plane only once it is in the file.
  if (begun && written && ended) face.flags |= kind;
  return begun && written && ended;
}

bool CJP6Loader::FinishWrite() {
  if (!m_versionAccepted || m_handle == 0 || !m_stream) return false;
  // Each written face runs to the next written face, the last to the end
  // of the data; records of faces never written stay empty.
  const uint32_t end = static_cast<uint32_t>(m_stream->Tell());
  const uint32_t written = std::min(m_faceIndex, m_faceCount);
  for (uint32_t i = 0; i < kFaceCount; ++i) {
    FaceRecord& face = m_header.faces[i];
    if (i >= written) {
      face.size = 0;
      continue;
    }
    const uint32_t next = i + 1 < written ? m_header.faces[i + 1].offset : end;
    face.size = next >= face.offset ? next - face.offset : 0;
  }
  uint8_t raw[kHeaderSize];
  EncodeHeader(m_header, raw);
  m_stream->Seek(0, false);
  if (!m_stream->Write(raw, sizeof raw)) {
    Release();
    return false;
  }
  return true;
}
