// Where another build of the program keeps the sample it made, for the
// sample benchmark's comparison of two builds, each played on its own data.
#pragma once

#include <filesystem>
#include <system_error>

namespace bench {

// A build's sample beside its program: samples/ builds it in <build>/sample
// and app/ links the program as <build>/app/orvex. A relative path is taken
// from the current folder, and a link to the program is followed to the
// build it belongs to.
inline std::filesystem::path SampleBesideProgram(const std::filesystem::path& program) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path real = fs::weakly_canonical(fs::absolute(program, error), error);
  if (error) real = fs::absolute(program, error).lexically_normal();
  return real.parent_path().parent_path() / "sample";
}

// The sample of the build whose program is `program`: the folder `named`
// (ORVEX_BENCH_SAMPLE) when it is given, else the one beside the program.
inline std::filesystem::path OtherBuildSample(const std::filesystem::path& program, const char* named) {
  if (named && *named) return named;
  return SampleBesideProgram(program);
}

}  // namespace bench
