// Runs each benchmark program with our interpreter and with the system's
// lua5.1, several times, and prints the best times and their ratio.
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

// Best CPU time over several runs: the machine may be shared.
double best_seconds(const std::string& cmd, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; i++) {
    double t0 = children_cpu();
    int rc = std::system((cmd + " > /dev/null").c_str());
    double t1 = children_cpu();
    if (rc != 0) {
      std::fprintf(stderr, "failed: %s\n", cmd.c_str());
      return -1;
    }
    best = std::min(best, t1 - t0);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : LUA40_PROGRAMS;
  std::string other = argc > 2 ? argv[2] : "lua5.1";
  int runs = 5;
  const std::vector<std::string> programs = {"fib.lua", "loops.lua", "strings.lua", "methods.lua"};
  std::printf("%-14s %10s %10s %8s\n", "program", "lua40 s", "lua5.1 s", "ratio");
  double worst = 0;
  for (const auto& p : programs) {
    std::string path = dir + "/" + p;
    double a = best_seconds(std::string(LUA40_BIN) + " " + path, runs);
    double b = best_seconds(other + " " + path, runs);
    if (a < 0 || b <= 0) return 1;
    double r = a / b;
    if (r > worst) worst = r;
    std::printf("%-14s %10.3f %10.3f %8.2f\n", p.c_str(), a, b, r);
  }
  std::printf("worst ratio %.2f (target: at most 1.50)\n", worst);
  return 0;
}
