#pragma once
// Paired rounds for the benchmarks: the contenders run in turn, round after
// round (A B A B ...), and each figure is the median over the rounds of the
// ratio of a contender's time to the reference's time in the same round,
// with the least of those ratios. A change in the rest of the machine's load
// then falls on both sides of a ratio alike.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace sorvo::bench {

struct Contender {
  std::string name;
  std::function<void()> run;
};

// Runs the contenders in turn for `rounds` rounds, calling before() ahead of
// every run; returns each contender's times in seconds, in rounds.
inline std::vector<std::vector<double>> interleaved(int rounds, const std::vector<Contender>& contenders,
                                             const std::function<void()>& before) {
  std::vector<std::vector<double>> times(contenders.size());
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < contenders.size(); ++i) {
      before();
      auto start = std::chrono::steady_clock::now();
      contenders[i].run();
      times[i].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  return times;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Prints each contender's median time and, past the first (the reference),
// the median and the least of its ratios to the reference round by round.
inline void print(const std::string& title, const std::vector<Contender>& contenders,
           const std::vector<std::vector<double>>& times) {
  std::printf("%s, %zu interleaved rounds:\n", title.c_str(), times[0].size());
  for (size_t i = 0; i < contenders.size(); ++i) {
    std::printf("  %-30s median %7.3f s", contenders[i].name.c_str(), median(times[i]));
    if (i > 0) {
      std::vector<double> ratios;
      for (size_t r = 0; r < times[i].size(); ++r) ratios.push_back(times[i][r] / times[0][r]);
      std::printf("  = %.2fx %s (median of paired ratios), least %.2fx", median(ratios),
                  contenders[0].name.c_str(), *std::min_element(ratios.begin(), ratios.end()));
    }
    std::printf("\n");
  }
  std::printf("\n");
}

}  // namespace sorvo::bench
