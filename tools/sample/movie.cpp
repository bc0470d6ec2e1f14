#include "tools/sample/movie.h"

#include <algorithm>
#include <cmath>

#include "tools/sample/art.h"
#include "tools/sample/sounds.h"
#include "tools/video/hnm_writer.h"

namespace sample {

namespace {

// Drawn at 320 x 240, each pixel written as two by two.
constexpr int32_t kWidth = 320, kHeight = 240, kScale = 2;
constexpr int32_t kFrames = 100;          // four seconds
constexpr int32_t kFrameDuration = 8;     // in 1/200 s: 25 frames per second
constexpr int32_t kSamplesPerFrame = kSoundRate / 25;
constexpr double kPi = 3.141592653589793;
// The clock's face and the moment the hands meet at twelve.
constexpr int32_t kCentreX = 160, kCentreY = 112, kRadius = 88;
constexpr int32_t kMidnightFrame = 60;

void Disc(CCanvas& canvas, int32_t cx, int32_t cy, int32_t radius, uint32_t argb) {
  for (int32_t y = -radius; y <= radius; ++y) {
    const int32_t half = int32_t(std::sqrt(double(radius * radius - y * y)));
    canvas.Fill(cx - half, cy + y, cx + half + 1, cy + y + 1, argb);
  }
}

// A hand from the centre at `angle` (0 at twelve, clockwise), as a row of
// small squares.
void Hand(CCanvas& canvas, double angle, int32_t length, int32_t width, uint32_t argb) {
  for (int32_t r = 0; r < length; ++r) {
    const int32_t x = kCentreX + int32_t(std::lround(r * std::sin(angle)));
    const int32_t y = kCentreY - int32_t(std::lround(r * std::cos(angle)));
    canvas.Fill(x - width / 2, y - width / 2, x - width / 2 + width, y - width / 2 + width, argb);
  }
}

// Frame k: the hands turn from five to twelve and meet at twelve; then the
// room behind the clock lights up as it strikes.
CCanvas Picture(int32_t k) {
  CCanvas canvas(kWidth, kHeight);
  const bool struck = k >= kMidnightFrame;
  canvas.Gradient(struck ? 0xFF6A4A20u : 0xFF0A1030u, struck ? 0xFF2A1A10u : 0xFF201818u);
  Disc(canvas, kCentreX, kCentreY, kRadius + 6, 0xFFD8C090u);  // the brass rim
  Disc(canvas, kCentreX, kCentreY, kRadius, 0xFFF0E0B0u);      // the parchment face
  for (int32_t hour = 0; hour < 12; ++hour) {
    const double a = hour * kPi / 6.0;
    const int32_t x = kCentreX + int32_t(std::lround((kRadius - 10) * std::sin(a)));
    const int32_t y = kCentreY - int32_t(std::lround((kRadius - 10) * std::cos(a)));
    canvas.Fill(x - 3, y - 3, x + 3, y + 3, 0xFF302010u);
  }
  const double minutes = 55.0 + 5.0 * std::min(1.0, double(k) / kMidnightFrame);
  Hand(canvas, 2.0 * kPi * minutes / 60.0, kRadius - 16, 4, 0xFF302010u);
  Hand(canvas, 2.0 * kPi * (11.0 + minutes / 60.0) / 12.0, kRadius - 40, 6, 0xFF302010u);
  Disc(canvas, kCentreX, kCentreY, 6, 0xFFD8C090u);
  canvas.TextCentred(kWidth / 2, 212, struck ? "MIDNIGHT" : "", 0xFFF0E0B0u, 1);
  return canvas;
}

// Packed blue, green, red rows of the movie's size.
std::vector<uint8_t> Bgr(const CCanvas& canvas) {
  std::vector<uint8_t> bgr;
  bgr.reserve(canvas.Pixels().size() * 3 * kScale * kScale);
  for (int32_t y = 0; y < kHeight * kScale; ++y)
    for (int32_t x = 0; x < kWidth * kScale; ++x) {
      const uint32_t argb = canvas.Pixels()[size_t(y / kScale) * size_t(kWidth) + size_t(x / kScale)];
      bgr.push_back(uint8_t(argb));
      bgr.push_back(uint8_t(argb >> 8));
      bgr.push_back(uint8_t(argb >> 16));
    }
  return bgr;
}

// Ticks twice a second until midnight, then three strokes of the bell.
std::vector<int16_t> SoundTrack() {
  std::vector<int16_t> track(size_t(kFrames + 31) * kSamplesPerFrame, 0);
  for (int32_t k = 0; k < kMidnightFrame; k += 12) MixInto(track, Tick(9000.0), size_t(k) * kSamplesPerFrame);
  for (int32_t stroke = 0; stroke < 3; ++stroke)
    MixInto(track, Bell(392.0, 1.2, 12000.0), size_t(kMidnightFrame + stroke * 12) * kSamplesPerFrame);
  track.resize(size_t(kFrames + 31) * kSamplesPerFrame);
  return track;
}

constexpr char kSubtitles[] =
    "1\r\n00:00:00,200 --> 00:00:02,300\r\nThe great clock of the hall wakes up...\r\n\r\n"
    "2\r\n00:00:02,400 --> 00:00:04,000\r\n...and strikes midnight, for the first time in a hundred years.\r\n\r\n";

}  // namespace

bool AddCinematic(std::map<std::string, std::vector<uint8_t>>& files, std::string& error) {
  const std::vector<std::vector<uint8_t>> sound =
      hnm_tools::SplitVorbisTrack(SoundTrack(), kFrames, kSamplesPerFrame, kSoundRate, false);
  hnm_tools::CXvidEncoder encoder(kWidth * kScale, kHeight * kScale);
  if (sound.size() != size_t(kFrames) || !encoder.IsReady()) {
    error = "cannot encode the cinematic's sound or pictures";
    return false;
  }
  hnm_tools::CHnmWriter writer;
  writer.width = kWidth * kScale;
  writer.height = kHeight * kScale;
  writer.frameDuration = kFrameDuration;
  writer.soundFlag = 1;
  for (int32_t k = 0; k < kFrames; ++k) {
    std::vector<uint8_t> picture = encoder.Encode(Bgr(Picture(k)).data());
    if (picture.empty()) {
      error = "cannot encode frame " + std::to_string(k) + " of the cinematic";
      return false;
    }
    writer.AddFrame({hnm_tools::MakeChunk("XV", 0, std::move(picture)),
                     hnm_tools::MakeChunk("OG", 0, sound[size_t(k)])});
  }
  files["Video\\Midnight.hnm"] = writer.Build();
  files["Video\\Midnight.srt"] = std::vector<uint8_t>(kSubtitles, kSubtitles + sizeof kSubtitles - 1);
  return true;
}

}  // namespace sample
