// Figures of two programs (or two ways of doing one piece of work) set side
// by side: medians, and the ratio ours / anchor taken pair by pair, so that
// a load that comes and goes during a run weighs on both figures of a pair
// alike. Plain code, without the benchmark library, so that it is tested
// with the rest.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median of ours[i] / anchor[i] over the pairs both have; a pair whose
// anchor is not above zero has no ratio. 0 when no pair has one.
inline double MedianRatio(const std::vector<double>& ours, const std::vector<double>& anchor) {
  std::vector<double> ratios;
  for (size_t i = 0; i < std::min(ours.size(), anchor.size()); ++i)
    if (anchor[i] > 0) ratios.push_back(ours[i] / anchor[i]);
  return Median(ratios);
}

// The values of each figure over the runs of one program, in the order of
// the runs: the i-th value of every figure comes from the i-th run.
using Runs = std::map<std::string, std::vector<double>>;

struct Compared {
  std::string name;
  double anchor = 0, ours = 0, ratio = 0;
};

// Each figure both programs gave, by name: the median of the anchor's runs,
// of ours and of their ratio run by run (the i-th run of ours paired with
// the i-th of the anchor, which ran next to it).
inline std::vector<Compared> Compare(const Runs& anchor, const Runs& ours) {
  std::vector<Compared> figures;
  for (const auto& [name, values] : ours) {
    const auto other = anchor.find(name);
    if (other == anchor.end()) continue;
    figures.push_back({name, Median(other->second), Median(values), MedianRatio(values, other->second)});
  }
  return figures;
}

}  // namespace bench
