#include "engine/render/tga.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/render/convert.h"
#include "engine/base/log.h"

using Halvane::CSurface;
using Halvane::CSurfaceLock;

namespace {


bool ReadBytes(std::istream& stream, void* to, size_t count) {
  if (count == 0) return true;
  stream.read(static_cast<char*>(to), std::streamsize(count));
  return size_t(stream.gcount()) == count;
}

bool Skip(std::istream& stream, size_t count) {
  char scratch[256];
  while (count > 0) {
    const size_t chunk = count < sizeof scratch ? count : sizeof scratch;
    if (!ReadBytes(stream, scratch, chunk)) return false;
    count -= chunk;
  }
  return true;
}

uint16_t Word(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

// Bytes left in a stream that can tell its size; -1 when it cannot.
int64_t RemainingBytes(std::istream& stream) {
  const std::streampos here = stream.tellg();
  if (here == std::streampos(-1)) return -1;
  stream.seekg(0, std::ios::end);
  const std::streampos end = stream.tellg();
  stream.seekg(here);
  if (end == std::streampos(-1) || !stream) {
    stream.clear();
    stream.seekg(here);
    return -1;
  }
  return int64_t(end - here);
}

// The destination row of the n-th stored row.
int32_t TargetRow(const TgaHeader& header, int32_t stored) {
  return (header.descriptor & TgaHeader::kTopDown) ? stored : int32_t(header.height) - 1 - stored;
}

}  // namespace

bool ReadTgaHeader(std::istream& stream, TgaHeader& header) {
  uint8_t raw[18];
  if (!ReadBytes(stream, raw, sizeof raw)) {
    LogMessage("Erreur( TGA \\ ReadTgaHeader ) : en-tete TGA incomplet !");
    return false;
  }
  header.idLength = raw[0];
  header.colorMapType = raw[1];
  header.imageType = raw[2];
  header.firstEntry = Word(raw + 3);
  header.colorMapLength = Word(raw + 5);
  header.colorMapEntrySize = raw[7];
  header.xOrigin = Word(raw + 8);
  header.yOrigin = Word(raw + 10);
  header.width = Word(raw + 12);
  header.height = Word(raw + 14);
  header.pixelDepth = raw[16];
  header.descriptor = raw[17];
  // Running out of bytes here shows up as a short read of the pixels.
  Skip(stream, header.idLength);
  if (header.colorMapType != 0 && !header.IsColorMapped()) {
    Skip(stream, size_t(header.colorMapLength) * ((header.colorMapEntrySize + 7u) / 8u));
  }
  return true;
}

CPixelFormat TgaSourceFormat(const TgaHeader& header) {
  switch (header.pixelDepth) {
    case 8: return CPixelFormat("p8");
    case 15:
    case 16:
      // Only a colour-mapped image holds indices; a true-colour image that
      // happens to carry a map still stores 5-5-5 colours.
      return CPixelFormat(header.colorMapType != 0 && header.IsColorMapped() ? "p16" : "x1r5g5b5");
    case 24: return CPixelFormat("r8g8b8");
    case 32: return CPixelFormat("a8r8g8b8");
    default: return CPixelFormat("unknown");
  }
}

CPixelFormat TgaColorMapFormat(const TgaHeader& header) {
  switch (header.colorMapEntrySize) {
    case 8: return CPixelFormat("r3g3b2");
    case 15:
    case 16: return CPixelFormat("x1r5g5b5");
    case 24: return CPixelFormat("r8g8b8");
    case 32: return CPixelFormat("a8r8g8b8");
    default: return CPixelFormat("unknown");
  }
}

bool ReadTgaColorMap(std::istream& stream, const TgaHeader& header, CSurface& palette) {
  if (!header.IsColorMapped()) return true;
  if (header.colorMapType == 0 || header.firstEntry > header.colorMapLength) {
    LogMessage("Erreur( TGA \\ ReadTgaColorMap ) : palette TGA invalide (type %d, premier index %d, longueur %d) !",
        header.colorMapType, header.firstEntry, header.colorMapLength);
    return false;
  }
  const uint32_t entryBytes = (header.colorMapEntrySize + 7u) / 8u;
  CSurfaceLock lock(palette, CSurface::kLockWrite);
  if (entryBytes == 0 || palette.BytesPerPixel() != entryBytes || palette.data == nullptr ||
      palette.height < 1 || palette.width < int32_t(header.colorMapLength)) {
    LogMessage("Erreur( TGA \\ ReadTgaColorMap ) : surface de palette incompatible !");
    return false;
  }
  // The stored map holds colour-map-length entries starting at the first
  // index: they fill the palette from there, and the entries that would lie
  // past its end are skipped so the pixels that follow are reached.
  const size_t count = size_t(header.colorMapLength) - header.firstEntry;
  if (!ReadBytes(stream, palette.PixelAddress(header.firstEntry, 0), count * entryBytes) ||
      !Skip(stream, size_t(header.firstEntry) * entryBytes)) {
    LogMessage("Erreur( TGA \\ ReadTgaColorMap ) : fichier TGA tronque !");
    return false;
  }
  return true;
}

bool ReadTgaPixels(std::istream& stream, const TgaHeader& header, CSurface& surface) {
  const uint8_t type = header.imageType;
  if (type != TgaHeader::kColorMapped && type != TgaHeader::kTrueColor && type != TgaHeader::kRleColorMapped &&
      type != TgaHeader::kRleTrueColor) {
    LogMessage("Erreur( TGA \\ ReadTgaPixels ) : type d'image TGA %d non supporte !", type);
    return false;
  }
  const size_t pixelBytes = header.StoredPixelBytes();
  CSurfaceLock lock(surface, CSurface::kLockWrite);
  if (surface.data == nullptr || surface.BytesPerPixel() != pixelBytes || surface.width < header.width ||
      surface.height < header.height) {
    LogMessage("Erreur( TGA \\ ReadTgaPixels ) : surface incompatible (%d x %d, %d bits) !", header.width,
        header.height, header.pixelDepth);
    return false;
  }
  const size_t rowBytes = size_t(header.width) * pixelBytes;
  const int32_t rows = header.height;

  if (!header.IsRunLength()) {
    for (int32_t stored = 0; stored < rows; ++stored) {
      if (!ReadBytes(stream, surface.Row(TargetRow(header, stored)), rowBytes)) {
        LogMessage("Erreur( TGA \\ ReadTgaPixels ) : fichier TGA tronque !");
        return false;
      }
    }
    return true;
  }

  // Run-length packets run on across row ends; pixels no packet reaches
  // stay 0.
  for (int32_t stored = 0; stored < rows; ++stored) std::memset(surface.Row(TargetRow(header, stored)), 0, rowBytes);
  const size_t total = size_t(header.width) * size_t(header.height);
  size_t done = 0;
  uint8_t pixel[4] = {};
  auto target = [&](size_t index) {
    const int32_t stored = int32_t(index / header.width);
    return surface.Row(TargetRow(header, stored)) + (index % header.width) * pixelBytes;
  };
  while (done < total) {
    uint8_t packet = 0;
    if (!ReadBytes(stream, &packet, 1)) break;
    const size_t count = std::min<size_t>((packet & 0x7Fu) + 1u, total - done);
    if (packet & 0x80) {
      if (!ReadBytes(stream, pixel, pixelBytes)) break;
      for (size_t i = 0; i < count; ++i) std::memcpy(target(done + i), pixel, pixelBytes);
      done += count;
    } else {
      size_t i = 0;
      for (; i < count; ++i) {
        if (!ReadBytes(stream, target(done + i), pixelBytes)) break;
      }
      done += i;
      if (i < count) break;
    }
  }
  if (done < total) {
    LogMessage("Erreur( TGA \\ ReadTgaPixels ) : fichier TGA tronque !");
    return false;
  }
  return true;
}

bool LoadTga(std::istream& stream, CMemorySurface& destination, CPixelFormat format) {
  TgaHeader header;
  if (!ReadTgaHeader(stream, header)) return false;
  const CPixelFormat sourceFormat = TgaSourceFormat(header);
  const bool indexed = sourceFormat.Has(PF_PALETTE);
  if (sourceFormat == CPixelFormat(CPixelFormat::Unknown) || indexed != header.IsColorMapped() ||
      header.imageType == 0) {
    LogMessage("Erreur( TGA \\ LoadTga ) : format TGA non supporte (type %d, %d bits) !", header.imageType,
        header.pixelDepth);
    return false;
  }
  const int64_t pixels = int64_t(header.width) * header.height;
  if (pixels == 0 || pixels > kMaxTgaPixels) {
    LogMessage("Erreur( TGA \\ LoadTga ) : taille d'image TGA invalide (%d x %d) !", header.width, header.height);
    return false;
  }
  // A file far too short for the size it announces is refused before any
  // memory is set aside for it: raw pixels need all their bytes, run-length
  // ones at least one packet of at most 128 pixels per pixel's worth.
  const int64_t pixelBytes = header.StoredPixelBytes();
  int64_t needed = header.IsRunLength() ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
  if (indexed && header.firstEntry <= header.colorMapLength) {
    needed += int64_t(header.colorMapLength) * ((header.colorMapEntrySize + 7) / 8);
  }
  const int64_t remaining = RemainingBytes(stream);
  if (remaining >= 0 && remaining < needed) {
    LogMessage("Erreur( TGA \\ LoadTga ) : fichier TGA tronque (%lld octets pour %d x %d) !", (long long)remaining,
        header.width, header.height);
    return false;
  }
  CMemorySurface stored(header.width, header.height, sourceFormat);
  if (stored.data == nullptr) {
    LogMessage("Erreur( TGA \\ LoadTga ) : memoire insuffisante !");
    return false;
  }
  CMemorySurface palette;
  if (indexed) {
    palette.Create(header.colorMapLength, 1, TgaColorMapFormat(header));
    if (!ReadTgaColorMap(stream, header, palette)) return false;
  }
  if (!ReadTgaPixels(stream, header, stored)) return false;
  destination.Create(header.width, header.height, format);
  if (destination.data == nullptr) {
    LogMessage("Erreur( TGA \\ LoadTga ) : memoire insuffisante !");
    return false;
  }
  if (indexed) ConvertSurfacePalette(destination, stored, palette);
  else ConvertSurface(destination, stored);
  return true;
}
