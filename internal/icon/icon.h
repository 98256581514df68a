#pragma once
// The application icon, drawn in code at any pixel size so that the program
// needs no image file for its dock icon. It is the same picture as the page's
// logo: a dark blue rounded square with a diagonal gradient and a soft drop
// shadow, a white water drop, a sparkle inside the drop and a small one at the
// upper right.

#include <cstdint>
#include <vector>

namespace sorvo::icon {

struct RGBA {
  std::uint8_t R = 0, G = 0, B = 0, A = 0;
  friend bool operator==(const RGBA&, const RGBA&) = default;
};

// Width × Height pixels of 8-bit red, green, blue and alpha, not
// premultiplied, row after row.
struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pix;

  // The pixel at column x, row y; transparent outside the image.
  RGBA At(int x, int y) const;
};

// The icon at n × n pixels, fully transparent where nothing is drawn; an
// image without pixels for n ≤ 0.
Image Render(int n);

// Render(n) as a PNG file; empty when there is nothing to encode (n ≤ 0) or
// the encoder fails.
std::vector<std::uint8_t> PNG(int n);

}  // namespace sorvo::icon
