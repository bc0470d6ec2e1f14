// Reader of TGA pictures: raw and run-length, true-colour and colour-mapped,
// stored top-down or bottom-up.
#pragma once

#include <cstdint>
#include <istream>

#include "engine/render/pixel_format.h"
#include "engine/render/surface.h"

// The 18-byte file header, field by field.
struct TgaHeader {
  uint8_t idLength = 0;
  uint8_t colorMapType = 0;
  uint8_t imageType = 0;
  uint16_t firstEntry = 0;
  uint16_t colorMapLength = 0;
  uint8_t colorMapEntrySize = 0;
  uint16_t xOrigin = 0;
  uint16_t yOrigin = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelDepth = 0;
  uint8_t descriptor = 0;

  enum : uint8_t { kColorMapped = 1, kTrueColor = 2, kRleColorMapped = 9, kRleTrueColor = 10 };
  enum : uint8_t { kTopDown = 0x20 };

  bool IsColorMapped() const { return imageType == kColorMapped || imageType == kRleColorMapped; }
  bool IsRunLength() const { return imageType == kRleColorMapped || imageType == kRleTrueColor; }
  uint32_t StoredPixelBytes() const { return (uint32_t(pixelDepth) + 7) / 8; }
};

constexpr int64_t kMaxTgaPixels = int64_t(8192) * 8192;

// Reads the header and skips the image ID. A true-colour image that carries
// a colour map has that map skipped too, since nothing reads it; the stream
// is then positioned at the colour map of a colour-mapped image and at the
// pixels of any other. False, with a log line, on a short header.
bool ReadTgaHeader(std::istream& stream, TgaHeader& header);

// Format of the stored pixels and of the colour-map entries ("unknown" for
// depths the reader does not handle).
CPixelFormat TgaSourceFormat(const TgaHeader& header);
CPixelFormat TgaColorMapFormat(const TgaHeader& header);

// Reads the colour map of a colour-mapped image into a palette surface of at
// least colour-map-length entries in its first row, in TgaColorMapFormat.
// True without reading for other image types.
bool ReadTgaColorMap(std::istream& stream, const TgaHeader& header, Halvane::CSurface& palette);

// Reads the pixels, exactly as stored, into a surface of at least the
// image's size whose pixel size equals the stored one.
bool ReadTgaPixels(std::istream& stream, const TgaHeader& header, Halvane::CSurface& surface);

// The whole load as callers do it: header, colour map and pixels into
// surfaces of the stored formats, then converted into a new surface of the
// given format in the destination.
bool LoadTga(std::istream& stream, CMemorySurface& destination, CPixelFormat format);
