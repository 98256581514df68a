#include "internal/icon/icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include <png.h>

#include "internal/icon/shapes.h"

namespace sorvo::icon {

namespace {

using Colour = std::array<double, 3>;

constexpr Colour backgroundStart{34, 66, 106};  // #22426A, the square's top-left corner
constexpr Colour backgroundEnd{13, 27, 48};     // #0D1B30, its bottom-right corner
constexpr Colour sparkleStart{92, 225, 230};    // #5CE1E6
constexpr Colour sparkleEnd{47, 128, 237};      // #2F80ED
constexpr Colour white{255, 255, 255};

constexpr double squareHalf = 412;  // the square spans 100 to 924
constexpr double shadowDrop = 14;   // the shadow's offset below the square
constexpr int samplesPerSide = 4;
constexpr int samples = samplesPerSide * samplesPerSide;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

Colour mix(const Colour& from, const Colour& to, double h) {
  return {from[0] + h * (to[0] - from[0]), from[1] + h * (to[1] - from[1]), from[2] + h * (to[2] - from[2])};
}

// A four-pointed star of the given radius: two parabolic arcs per quadrant
// meeting in sharp points on the axes. Points clearly beyond the star's
// bounding box (half as wide again, so that no rounding can disagree with the
// roots) are turned away before taking the roots, which dominate a render.
bool inSparkle(double x, double y, double cx, double cy, double radius) {
  double dx = std::fabs(x - cx);
  double dy = std::fabs(y - cy);
  if (dx > 1.5 * radius || dy > 1.5 * radius) return false;
  return std::sqrt(dx / radius) + std::sqrt(dy / radius) <= 1;
}

// Black, strongest from 10 units inside the lowered square's edge and fading
// out smoothly over the next 44.
double shadowAlpha(double f, double g) {
  double t = clamp01((superDist(f / squareHalf, (g - shadowDrop) / squareHalf) * squareHalf + 10) / 44);
  return 0.22 * (1 - t * t * (3 - 2 * t));
}

// The colour of the square at a centred design point known to lie inside it.
// The shapes on the square replace its colour outright, so the background is
// worked out only where none of them lies.
Colour squareColour(double f, double g) {
  double x = f + 512;
  double y = g + 512;
  if (inSparkle(x, y, 512, 600, 114)) return mix(sparkleStart, sparkleEnd, clamp01(((x - 512 + 114) + (y - 600 + 114)) / 456));
  if (inDrop(x, y)) return white;
  if (inSparkle(x, y, 730, 318, 48)) return sparkleStart;
  Colour c = mix(backgroundStart, backgroundEnd, clamp01((f + squareHalf + g + squareHalf) / (4 * squareHalf)));
  if (g < 0) {
    double light = -g / squareHalf * 0.1;  // up to a tenth of the way to white at the top edge
    for (double& part : c) part += (255 - part) * light;
  }
  return c;
}

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::floor(std::clamp(v, 0.0, 255.0) + 0.5)); }

}  // namespace

RGBA Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return {};
  const std::uint8_t* p = &Pix[(static_cast<std::size_t>(y) * Width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

Image Render(int n) {
  Image img;
  if (n <= 0) return img;
  img.Width = img.Height = n;
  img.Pix.assign(static_cast<std::size_t>(n) * n * 4, 0);
  const double k = 1024.0 / n;
  for (int py = 0; py < n; ++py) {
    for (int px = 0; px < n; ++px) {
      double shadow = shadowAlpha((px + 0.5) * k - 512, (py + 0.5) * k - 512);
      Colour sum{};
      int counted = 0;
      for (int b = 0; b < samplesPerSide; ++b) {
        double g = (py + (b + 0.5) / samplesPerSide) * k - 512;
        for (int a = 0; a < samplesPerSide; ++a) {
          double f = (px + (a + 0.5) / samplesPerSide) * k - 512;
          if (!inSquare(f / squareHalf, g / squareHalf)) continue;
          Colour c = squareColour(f, g);
          for (int i = 0; i < 3; ++i) sum[i] += c[i];
          ++counted;
        }
      }
      // The square lies over its shadow. Its colour is divided by the
      // combined alpha so that edge pixels keep the square's colour rather
      // than darkening toward black.
      double coverage = static_cast<double>(counted) / samples;
      double alpha = counted == 0 ? shadow : shadow * (1 - coverage) + coverage;
      if (alpha <= 0) continue;
      std::uint8_t* p = &img.Pix[(static_cast<std::size_t>(py) * n + px) * 4];
      for (int i = 0; i < 3; ++i) p[i] = counted == 0 ? 0 : toByte(sum[i] / samples / alpha);
      p[3] = toByte(alpha * 255);
    }
  }
  return img;
}

std::vector<std::uint8_t> PNG(int n) {
  Image img = Render(n);
  if (img.Pix.empty()) return {};
  // The simplified libpng interface reports failures in the image record
  // rather than by longjmp, which would skip C++ destructors.
  png_image desc{};
  desc.version = PNG_IMAGE_VERSION;
  desc.width = static_cast<png_uint_32>(img.Width);
  desc.height = static_cast<png_uint_32>(img.Height);
  desc.format = PNG_FORMAT_RGBA;
  // Made at every start: quicker compression is worth a few more kilobytes.
  desc.flags = PNG_IMAGE_FLAG_FAST;
  const auto stride = static_cast<png_int_32>(img.Width * 4);
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(desc);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&desc, out.data(), &size, 0, img.Pix.data(), stride, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace sorvo::icon
