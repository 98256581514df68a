// Times the start-up icon: Render(256) and its PNG encoding, which the program
// does once before the window opens. Reports; never fails on a time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "internal/icon/icon.h"

namespace {

template <class F>
void report(const char* what, int runs, F&& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-12s runs %d  min %.2f ms  median %.2f ms  max %.2f ms\n", what, runs, ms.front(), ms[ms.size() / 2],
              ms.back());
}

}  // namespace

int main() {
  constexpr int runs = 30;
  std::size_t sink = 0;
  // The first run also builds the drop profile table, as at start-up.
  report("Render(256)", runs, [&] { sink += sorvo::icon::Render(256).Pix[0]; });
  report("PNG(256)", runs, [&] { sink += sorvo::icon::PNG(256).size(); });
  return sink == 0 ? 1 : 0;
}
