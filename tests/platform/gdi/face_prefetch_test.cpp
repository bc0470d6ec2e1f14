// Faces looked up ahead on their own thread: every font asked for afterwards
// gets the face its own look-up gives, whatever its weight, slant and
// charset, and a request that was not looked up ahead is still found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

struct Request {
  const char* face;
  int weight;
  bool italic;
  DWORD charSet;
};

// Regular, bold and italic differ in their advances, so a font given
// another request's face shows in its extent.
constexpr Request kRequests[] = {
    {"Arial", 400, false, 0},   {"Arial", 700, false, 0},  {"Arial", 400, true, 0},
    {"Courier New", 400, false, 0}, {"Arial", 700, false, 204}, {"Times New Roman", 400, false, 238},
};

// The extent and metrics of a line in the font made for the request.
std::vector<LONG> Measure(const Request& r) {
  HFONT font = CreateFontA(-24, 0, 0, 0, r.weight, r.italic, 0, 0, r.charSet, 0, 0, ANTIALIASED_QUALITY,
                           VARIABLE_PITCH, r.face);
  if (!font) return {};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  const char text[] = "Wavy fjords quickly mix 0123";
  SIZE size{};
  GetTextExtentPoint32A(dc, text, int(sizeof text - 1), &size);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(font);
  return {size.cx, size.cy, metrics.tmAscent, metrics.tmDescent, metrics.tmAveCharWidth, metrics.tmMaxCharWidth};
}

TEST(FacePrefetch, FontsAfterALookUpAheadGetTheFacesTheirOwnLookUpGives) {
  unsetenv("ORVEX_FONT_FILE");
  std::vector<std::vector<LONG>> direct;
  for (const Request& r : kRequests) direct.push_back(Measure(r));
  if (direct[0].empty()) GTEST_SKIP() << "no installed face for Arial";
  ASSERT_NE(direct[0], direct[1]) << "regular and bold measure alike: the table cannot tell faces apart";

  // Only some requests ahead: the others are looked up when asked.
  std::vector<gdi::FaceRequest> ahead;
  for (size_t i = 0; i + 1 < std::size(kRequests); ++i)
    ahead.push_back({kRequests[i].face, kRequests[i].weight, kRequests[i].italic, kRequests[i].charSet});
  gdi::PrefetchFaces(ahead);
  // Asked in the reverse order, the first one while the look-up may still run.
  for (size_t i = std::size(kRequests); i-- > 0;)
    EXPECT_EQ(Measure(kRequests[i]), direct[i]) << kRequests[i].face << " " << kRequests[i].weight << " "
                                                << kRequests[i].italic << " " << kRequests[i].charSet;
}

}  // namespace
