// Runs each benchmark program with our interpreter and with another one,
// several times, and prints the times and their ratios.
// Build with a Release configuration for meaningful numbers.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef LUA40_BIN
#error "LUA40_BIN must name the interpreter"
#endif

namespace {

// CPU time (user + system) of finished children, in seconds.
double children_cpu() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// CPU time of one run of the command, in seconds; negative when it fails.
double run_seconds(const std::string& cmd) {
  double t0 = children_cpu();
  int rc = std::system((cmd + " > /dev/null").c_str());
  double t1 = children_cpu();
  if (rc != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    return -1;
  }
  return t1 - t0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Arguments: the programs' folder, the other interpreter (the anchor, by
// default the system's lua5.1) and the number of rounds. Each round runs
// ours and then the anchor on the same program, so that a load that comes
// and goes weighs on both alike; the ratio of each round is printed, then
// their median.
int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : LUA40_PROGRAMS;
  std::string other = argc > 2 ? argv[2] : "lua5.1";
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const std::vector<std::string> programs = {"fib.lua", "loops.lua", "strings.lua", "methods.lua"};
  std::printf("anchor: %s\n%-14s %10s %10s %8s  ratio of each round\n", other.c_str(), "program", "lua40 s",
              "anchor s", "median");
  double worst = 0;
  for (const auto& p : programs) {
    std::string path = dir + "/" + p;
    std::vector<double> ours, theirs, ratios;
    for (int i = 0; i < runs; i++) {
      double a = run_seconds(std::string(LUA40_BIN) + " " + path);
      double b = run_seconds(other + " " + path);
      if (a < 0 || b <= 0) return 1;
      ours.push_back(a);
      theirs.push_back(b);
      ratios.push_back(a / b);
    }
    double r = median(ratios);
    if (r > worst) worst = r;
    std::printf("%-14s %10.3f %10.3f %8.2f ", p.c_str(), median(ours), median(theirs), r);
    for (double x : ratios) std::printf(" %.2f", x);
    std::printf("\n");
  }
  std::printf("worst median ratio %.2f (target against the reference 4.0 interpreter: at most 0.80)\n", worst);
  return 0;
}
