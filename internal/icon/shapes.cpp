#include "internal/icon/shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sorvo::icon {

namespace {

// The drop's half-width at each whole design y (0 where the drop does not
// reach), sampled from the cubic Bézier of its left side. Sampling far more
// finely than one unit keeps every row filled; where several samples land on
// one row the widest wins.
using Profile = std::array<double, 1025>;

Profile buildProfile() {
  Profile width{};
  constexpr int steps = 20'000;
  for (int i = 0; i <= steps; ++i) {
    double t = static_cast<double>(i) / steps;
    double s = 1 - t;
    double y = s * s * s * 214 + 3 * s * s * t * 290 + 3 * s * t * t * 446 + t * t * t * 600;
    double x = s * s * s * 512 + 3 * s * s * t * 470 + 3 * s * t * t * 322 + t * t * t * 322;
    auto row = static_cast<int>(y);
    if (row >= 0 && row <= 1024) width[row] = std::max(width[row], 512 - x);
  }
  return width;
}

const Profile& profile() {
  static const Profile table = buildProfile();
  return table;
}

double fifth(double a) {
  double sq = a * a;
  return sq * sq * std::fabs(a);
}

}  // namespace

double superDist(double u, double v) { return std::pow(fifth(u) + fifth(v), 1.0 / 5) - 1; }

bool inSquare(double u, double v) {
  double sum = fifth(u) + fifth(v);
  if (sum <= 1) return true;
  if (sum > 1 + 1e-9) return false;
  // The root of a sum just above 1 may round to exactly 1, which counts as
  // inside; only the root itself gives the same answer as superDist.
  return superDist(u, v) <= 0;
}

bool inDrop(double x, double y) {
  double dx = x - 512;
  double dy = y - 600;
  if (dx * dx + dy * dy <= 36'100) return true;
  // Written so that NaN falls out here too, before it could become an index.
  if (!(y >= 214 && y < 600)) return false;
  const Profile& width = profile();
  auto row = static_cast<int>(y);
  double half = width[row] + (width[row + 1] - width[row]) * (y - row);
  return std::fabs(dx) <= half;
}

}  // namespace sorvo::icon
