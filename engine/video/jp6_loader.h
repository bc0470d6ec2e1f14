// CJP6Loader reads and writes JP6 files: the six faces of a cube picture as
// JPEG streams, each face optionally with an alpha plane ("AL") and depth
// data ("ZBF").
//
// File layout (little-endian). Version 2 (0x00020000, 0x00020001) starts
// with a 110-byte header:
//   0  4  "JP6" and a zero byte        8  2  face width    10  2  face height
//   4  4  version                      12 1  bits per pixel (24)
//                                      13 1  face count (6)
//   14 96 six face records of 16 bytes: record size (16), data offset,
//         data size, flags (1 << record index, 0x40 JPEG, 0x80 ZBF, 0x100 AL)
// In 0x00020000 a face's data is its JPEG stream; in 0x00020001 it is a run
// of chunks: a 4-byte zero-padded tag, a 32-bit length that counts itself
// and the payload, then the payload; "JPG" comes first. An "AL" payload is
// pairs (run length - 1, alpha) filling the face row by row.
// Version 1 (0x00010000): a 40-byte header whose bytes 16..39 hold six face
// offsets; each face's JPEG runs to the next offset, the last to the end.
//
// Faces are handed out in a fixed order that differs from the file's: the
// n-th face read is record 2, 0, 5, 1, 3, 4 (version 2) or offset 4, 5, 0,
// 1, 2, 3 (version 1). The writer's first face becomes record 0.
//
// Nothing works until CheckVersion("v2.00.00") has succeeded.
#pragma once

#include "engine/video/jpeg_reader.h"
#include "engine/video/surface_view.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CJP6Loader {
 public:
  static constexpr uint32_t kVersion1 = 0x00010000;
  static constexpr uint32_t kVersion2 = 0x00020000;
  static constexpr uint32_t kVersion2Chunks = 0x00020001;
  static constexpr uint32_t kFaceCount = 6;
  static constexpr size_t kHeaderSize = 110;
  static constexpr size_t kVersion1HeaderSize = 40;

  // Face flags, also the kinds of WriteChunk and ReadExtra.
  static constexpr uint32_t kJpeg = 0x40;
  static constexpr uint32_t kDepth = 0x80;
  static constexpr uint32_t kAlpha = 0x100;

  struct FaceRecord {
    uint32_t recordSize = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
  };
  struct Header {
    char magic[4] = {};
    uint32_t version = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t faceCount = 0;
    FaceRecord faces[kFaceCount];
  };

  CJP6Loader();
  virtual ~CJP6Loader();
  CJP6Loader(const CJP6Loader&) = delete;
  CJP6Loader& operator=(const CJP6Loader&) = delete;

  // Copies the message of a container error code (-8101 .. -8110, anything
  // else "Erreur inconu !") into buffer, cut to size; returns false.
  virtual bool GetErrorText(int32_t code, char* buffer, size_t size);
  virtual bool CheckVersion(const char* text);
  // Creates name for faces of the surface's size (a 24-bit surface).
  virtual bool OpenWrite(const char* name, Halvane::CSurface* surface);
  // Kind 0x40: the next face's JPEG stream; 0x80 / 0x100: depth data or the
  // alpha plane of the face written last.
  virtual bool WriteChunk(uint32_t kind, const void* data, uint32_t size);
  // Completes the face records and rewrites the header.
  virtual bool FinishWrite();
  virtual bool OpenRead(const char* name);
  // Decodes the next face into a 24-bit surface. True when the face's JPEG
  // stream was found and handed to the decoder (whose errors are logged).
  // The surfaces' pixels must be addressable (locked) during the calls.
  virtual bool ReadFace(Halvane::CSurface* surface);
  // The reading half of ReadFace: the next face's JPEG stream is read into
  // a reader of its own, which decodes it later and reads nothing more from
  // the file. True and false as ReadFace; a damaged face that ReadFace
  // would skip leaves the reader null.
  bool ReadFaceStream(std::unique_ptr<CJpegReader>& stream);
  // A panorama's face read on the reading thread and decoded later on any
  // thread: its JPEG stream and the payloads of its "AL" chunks.
  struct PanoramaFace {
    std::unique_ptr<CJpegReader> stream;  // null for a damaged face
    std::vector<std::vector<uint8_t>> alpha;  // in file order
    bool hasAlpha = false;  // the face has an alpha plane and it was read whole
  };
  // ReadFaceStream, then the face's alpha plane as ReadExtra(kAlpha) finds
  // it. True and false as ReadFaceStream.
  bool ReadPanoramaFace(PanoramaFace& face);
  // Decodes a face read with ReadPanoramaFace into a 32-bit surface (blue,
  // green, red, alpha): the colours a 24-bit decode gives, black where the
  // picture does not reach, alpha 255; with withAlpha and a face that has a
  // plane, the plane's alpha over it, 0 where the plane does not reach.
  // Returns the decoder's code (JPEGLIB_OK, or 0 for a damaged face).
  // Touches only the face and the surface.
  static int32_t DecodePanoramaFace(PanoramaFace& face, const CSurfaceView& surface, bool withAlpha);
  // Alpha runs into the fourth byte of a 32-bit surface's pixels, from the
  // first pixel; returns the number of pixels they reached. With skipOpaque
  // the runs of 255 are stepped over, for a surface that holds 255 there.
  static size_t ApplyAlpha(const uint8_t* data, size_t size, const CSurfaceView& surface, bool skipOpaque);

  // The alpha plane (0x100) of the face read last into the fourth byte of a
  // 32-bit surface's pixels; a face without one gets alpha 255 everywhere
  // and false. A depth request (0x80) finds the chunk and stores nothing.
  virtual bool ReadExtra(Halvane::CSurface* surface, uint32_t kind);
  virtual bool Close();
  virtual bool BeginChunk(const char* tag);
  virtual bool EndChunk();

  int32_t GetWidth() const { return m_header.width; }
  int32_t GetHeight() const { return m_header.height; }

  // For the tests and tools: the header as it stands (after OpenRead, the
  // records are in delivery order) and the number of faces read or written.
  const Header& GetHeader() const { return m_header; }
  uint32_t GetFaceIndex() const { return m_faceIndex; }
  bool IsOpen() const { return m_handle != 0; }

  // The byte layout of the version-2 header.
  static void EncodeHeader(const Header& header, uint8_t out[kHeaderSize]);
  static Header DecodeHeader(const uint8_t in[kHeaderSize]);

 private:
  bool ReadChunkHeader();
  bool FaceInsideFile(const FaceRecord& face) const;
  // Logs the damage and counts the current face as read.
  bool SkipDamagedFace(const char* why);
  // The chunk walk of ReadExtra for the face read last; the "AL" payloads
  // go to alpha when given.
  bool WalkExtra(uint32_t kind, std::vector<std::vector<uint8_t>>* alpha);
  void TakeSizeFromFirstFace();
  void Release();

  Header m_header;
  uint32_t m_faceCount = 0;
  uint32_t m_faceIndex = 0;
  uint32_t m_fileSize = 0;
  char m_chunkTag[4] = {};
  uint32_t m_chunkValue = 0;
  int32_t m_handle = 0;
  bool m_versionAccepted = false;
  std::unique_ptr<CJpegReader> m_stream;
};
