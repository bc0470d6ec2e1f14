#include "engine/render/blit.h"

#include <algorithm>
#include <cstring>

using Halvane::CSurface;
using Halvane::CSurfaceLock;

CSourceRect IntersectRectangles(const CRectangle& a, const CRectangle& b) {
  if (a.bottom < b.top || b.bottom < a.top || b.right < a.left || a.right < b.left) return CSourceRect(a, 0);
  return CSourceRect(CRectangle::FromLTRB(std::max(a.left, b.left), std::max(a.top, b.top),
                                          std::min(a.right, b.right), std::min(a.bottom, b.bottom)),
                     1);
}

CRectangle SurfaceBounds(const CSurface& surface) {
  return CRectangle(0, surface.height - 1, surface.width - 1, 0);
}

namespace {

// Compressed layouts have no pixel addressing: their side of a blit keeps a
// zero rectangle.
CRectangle BoundsFor(const CSurface* surface) {
  if (surface == nullptr || surface->format.Has(PF_COMPRESSED)) return CRectangle();
  return SurfaceBounds(*surface);
}

bool IsEmpty(const CRectangle& r) { return r.right < r.left || r.bottom < r.top; }

bool Inside(const CRectangle& inner, const CRectangle& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

CBlitParams::CBlitParams(CSurface* destination_, CSurface* source_, uint32_t flags_)
    : CBlitParams(destination_, BoundsFor(destination_), source_, BoundsFor(source_), flags_) {}

CBlitParams::CBlitParams(CSurface* destination_, const CRectangle& destinationRect_, CSurface* source_,
                         const CRectangle& sourceRect_, uint32_t flags_)
    : source(source_), destination(destination_), flags(flags_) {
  if (source != nullptr) sourceFormat = source->format;
  if (destination != nullptr) destinationFormat = destination->format;
  const bool sourceCompressed = sourceFormat.Has(PF_COMPRESSED);
  const bool destinationCompressed = destinationFormat.Has(PF_COMPRESSED);
  sourceRect = sourceCompressed ? CRectangle() : sourceRect_;
  destinationRect = destinationCompressed ? CRectangle() : destinationRect_;
  sourceBounds = BoundsFor(source);
  destinationBounds = BoundsFor(destination);
}

uint32_t CBlitParams::Clip() {
  const CRectangle& d = destinationRect;
  const CRectangle& db = destinationBounds;
  int64_t topCut = std::max<int64_t>(0, int64_t(db.top) - d.top);
  int64_t bottomCut = std::min<int64_t>(0, int64_t(db.bottom) - d.bottom);
  int64_t rightCut = std::min<int64_t>(0, int64_t(db.right) - d.right);
  int64_t leftCut = std::max<int64_t>(0, int64_t(db.left) - d.left);
  // The source is cut to its own surface as well, and the destination by the
  // same amounts: a source rectangle reaching past its surface would
  // otherwise be read outside its pixels.
  const CRectangle& s = sourceRect;
  const CRectangle& sb = sourceBounds;
  topCut = std::max<int64_t>(topCut, int64_t(sb.top) - s.top);
  bottomCut = std::min<int64_t>(bottomCut, int64_t(sb.bottom) - s.bottom);
  rightCut = std::min<int64_t>(rightCut, int64_t(sb.right) - s.right);
  leftCut = std::max<int64_t>(leftCut, int64_t(sb.left) - s.left);

  auto cut = [&](const CRectangle& r, bool& ok) {
    const int64_t top = r.top + topCut, bottom = r.bottom + bottomCut;
    const int64_t right = r.right + rightCut, left = r.left + leftCut;
    ok = right >= left && bottom >= top;
    return CRectangle(int32_t(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)));
  };
  bool destinationOk = false, sourceOk = false;
  clippedDestination = cut(d, destinationOk);
  const CRectangle candidate = cut(s, sourceOk);
  if (!sourceOk || !destinationOk) return 0;
  clippedSource = candidate;
  return 1;
}

void CBlitParams::ClipStretch() {
  clippedDestination = CRectangle(std::max(destinationRect.top, destinationBounds.top),
                                  std::min(destinationRect.bottom, destinationBounds.bottom),
                                  std::min(destinationRect.right, destinationBounds.right),
                                  std::max(destinationRect.left, destinationBounds.left));
}

void CBlitParams::Blit() {
  if (destination == nullptr || source == nullptr) return;
  if (!IntersectRectangles(destinationRect, destinationBounds).valid) return;
  if (IsEmpty(destinationRect) || IsEmpty(sourceRect)) return;
  if (sourceRect.Width() == destinationRect.Width() && sourceRect.Height() == destinationRect.Height()) {
    if ((Clip() & 1) == 0) return;
    CSurfaceLock destinationLock(*destination, CSurface::kLockWrite);
    CSurfaceLock sourceLock(*source, CSurface::kLockRead);
    if (sourceFormat == destinationFormat || (flags & kCopyAcrossFormats)) Copy();
    return;
  }
  ClipStretch();
  stepX = uint32_t((uint64_t(sourceRect.Width()) << 16) / uint64_t(destinationRect.Width()));
  stepY = uint32_t((uint64_t(sourceRect.Height()) << 16) / uint64_t(destinationRect.Height()));
  CSurfaceLock destinationLock(*destination, CSurface::kLockWrite);
  CSurfaceLock sourceLock(*source, CSurface::kLockRead);
  Stretch();
}

void CBlitParams::Copy() {
  if (destination == nullptr || source == nullptr || destination->data == nullptr || source->data == nullptr) return;
  const uint32_t bytesPerPixel = source->BytesPerPixel();
  // Raw copies across formats only make sense between equal pixel sizes; a
  // larger source pixel would run past the destination's rows.
  if (bytesPerPixel == 0 || bytesPerPixel != destination->BytesPerPixel()) return;
  if (IsEmpty(clippedDestination) || IsEmpty(clippedSource)) return;
  const int64_t rows = clippedDestination.Height();
  const size_t rowBytes = size_t(clippedDestination.Width()) * bytesPerPixel;
  uint8_t* to = destination->PixelAddress(clippedDestination.left, clippedDestination.top);
  const uint8_t* from = source->PixelAddress(clippedSource.left, clippedSource.top);
  if (destination->pitch == destination->width && source->pitch == source->width &&
      clippedDestination == destinationBounds && clippedSource == sourceBounds) {
    std::memmove(to, from, size_t(rows) * rowBytes);
    return;
  }
  const ptrdiff_t toStep = ptrdiff_t(destination->pitch) * bytesPerPixel;
  const ptrdiff_t fromStep = ptrdiff_t(source->pitch) * bytesPerPixel;
  if (to > from && destination->data == source->data) {
    // Moving down within one surface: go from the last row so no source row
    // is overwritten before it is read.
    for (int64_t row = rows - 1; row >= 0; --row) std::memmove(to + row * toStep, from + row * fromStep, rowBytes);
    return;
  }
  for (int64_t row = 0; row < rows; ++row) std::memmove(to + row * toStep, from + row * fromStep, rowBytes);
}

namespace {

template <size_t Bytes>
void StretchRows(const CBlitParams& p) {
  const CRectangle& cd = p.clippedDestination;
  uint64_t sy = (uint64_t(p.sourceRect.top) << 16) + uint64_t(cd.top - p.destinationRect.top) * p.stepY;
  const uint64_t startX =
      (uint64_t(p.sourceRect.left) << 16) + uint64_t(int64_t(cd.left) - p.destinationRect.left) * p.stepX;
  for (int32_t y = cd.top; y <= cd.bottom; ++y) {
    uint8_t* to = p.destination->PixelAddress(cd.left, y);
    const uint8_t* row = p.source->Row(int32_t(sy >> 16));
    uint64_t sx = startX;
    for (int32_t x = cd.left; x <= cd.right; ++x) {
      std::memcpy(to, row + (sx >> 16) * Bytes, Bytes);
      to += Bytes;
      sx += p.stepX;
    }
    sy += p.stepY;
  }
}

}  // namespace

void CBlitParams::Stretch() {
  if (destination == nullptr || source == nullptr || destination->data == nullptr || source->data == nullptr) return;
  if (!(sourceFormat == destinationFormat)) return;
  if (stepX == 0 || stepY == 0) return;
  if (IsEmpty(clippedDestination) || IsEmpty(sourceRect) || IsEmpty(destinationRect)) return;
  // Every sampled source pixel lies inside the source rectangle; that
  // rectangle must lie inside its surface, and the clipped destination
  // inside the destination rectangle, or nothing is copied.
  if (!Inside(sourceRect, SurfaceBounds(*source))) return;
  if (!Inside(clippedDestination, destinationRect) || !Inside(clippedDestination, SurfaceBounds(*destination)))
    return;
  switch (destination->format.GetBitsPerPixel()) {
    case 8: StretchRows<1>(*this); break;
    case 16: StretchRows<2>(*this); break;
    case 24: StretchRows<3>(*this); break;
    case 32: StretchRows<4>(*this); break;
    default: break;
  }
}

namespace {

bool Fillable(const CSurface& surface) {
  const uint32_t bits = surface.format.GetBitsPerPixel();
  if (surface.format.Has(PF_PALETTE)) return bits == 8 || bits == 16;
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

void FillSurfaceRect(CSurface& surface, const CRectangle& rectangle, const uint32_t& colour) {
  if (!Fillable(surface)) return;
  CSurfaceLock lock(surface, CSurface::kLockWrite);
  if (surface.data == nullptr) return;
  // Callers are expected to pass rectangles inside the surface; clipping
  // costs nothing and keeps a wrong one from writing outside the pixels.
  const CSourceRect area = IntersectRectangles(rectangle, SurfaceBounds(surface));
  if (!area.valid || IsEmpty(area.rect)) return;
  const CRectangle& r = area.rect;
  const uint32_t bits = surface.format.GetBitsPerPixel();
  const size_t bytesPerPixel = bits / 8;
  const uint32_t pixel = ColorToPixel(surface.format, colour);
  const size_t rowBytes = size_t(r.Width()) * bytesPerPixel;
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* row = surface.PixelAddress(r.left, y);
    StorePixel(row, bits, pixel);
    // Double the filled span until the row is full.
    for (size_t done = bytesPerPixel; done < rowBytes;) {
      const size_t chunk = std::min(done, rowBytes - done);
      std::memcpy(row + done, row, chunk);
      done += chunk;
    }
  }
}

void FillSurface(CSurface& surface, const uint32_t& colour) {
  CSurfaceLock lock(surface, CSurface::kLockWrite);
  if (surface.data == nullptr || surface.width <= 0 || surface.height <= 0) return;
  if (colour == 0 && surface.pitch == surface.width) {
    std::memset(surface.data, 0, size_t(surface.width) * size_t(surface.height) * surface.BytesPerPixel());
    return;
  }
  FillSurfaceRect(surface, SurfaceBounds(surface), colour);
}
