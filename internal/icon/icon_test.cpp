#include "internal/icon/icon.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <png.h>

#include "internal/icon/shapes.h"

namespace sorvo::icon {
namespace {

std::string show(RGBA p) {
  return std::to_string(p.R) + "," + std::to_string(p.G) + "," + std::to_string(p.B) + " a" + std::to_string(p.A);
}

TEST(IconRender, PixelsOfThe256Icon) {
  const Image img = Render(256);
  ASSERT_EQ(img.Width, 256);
  ASSERT_EQ(img.Height, 256);
  struct Case {
    const char* what;
    int x, y;
    RGBA want;
  } cases[] = {
      {"top-left corner", 0, 0, {}},
      {"top-right corner", 255, 0, {}},
      {"bottom-left corner", 0, 255, {}},
      {"bottom-right corner", 255, 255, {}},
      {"inside the drop", 128, 100, {255, 255, 255, 255}},
      {"small sparkle", 182, 79, {92, 225, 230, 255}},
      {"shadow below the square", 128, 240, {0, 0, 0, 7}},
      {"below the shadow", 128, 250, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(show(img.At(c.x, c.y)), show(c.want)) << c.what;
}

// (128, 128) lies on the big sparkle's edge, so its samples mix the drop's
// white with the sparkle's gradient.
TEST(IconRender, SparkleEdgeBlendsWithTheDrop) {
  const RGBA p = Render(256).At(128, 128);
  EXPECT_EQ(p.A, 255);
  const RGBA sparkle{92, 225, 230, 255};  // the gradient's lightest end
  EXPECT_LT(p.R, 255);
  EXPECT_GT(p.R, sparkle.R);
  EXPECT_LT(p.G, 255);
  EXPECT_LT(p.B, 255);
  EXPECT_NE(p, sparkle);
}

// The shadow sits 14 units lower than the square, so it shows as a band at
// the bottom edge and hardly at all above the top one.
TEST(IconRender, ShadowBandAtTheBottomEdge) {
  const Image img = Render(256);
  int maxBelow = 0, sumBelow = 0, sumAbove = 0;
  for (int y = 231; y < 256; ++y) {
    maxBelow = std::max<int>(maxBelow, img.At(128, y).A);
    sumBelow += img.At(128, y).A;
  }
  for (int y = 0; y < 25; ++y) sumAbove += img.At(128, y).A;
  EXPECT_EQ(maxBelow, 56);  // 0.22 of full alpha
  EXPECT_LT(sumAbove * 4, sumBelow);
  EXPECT_EQ(img.At(128, 20).A, 0);
}

TEST(IconRender, TinyAndEmptySizes) {
  const Image one = Render(1);
  EXPECT_EQ(show(one.At(0, 0)), show({64, 81, 104, 205}));
  for (int n : {0, -1, -256}) {
    const Image none = Render(n);
    EXPECT_EQ(none.Width, 0) << n;
    EXPECT_TRUE(none.Pix.empty()) << n;
    EXPECT_TRUE(PNG(n).empty()) << n;
  }
}

TEST(IconRender, CornersTransparentAtEverySize) {
  for (int n : {16, 31, 64, 100, 257}) {
    const Image img = Render(n);
    for (auto [x, y] : {std::pair{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}})
      EXPECT_EQ(img.At(x, y).A, 0) << n << " at " << x << "," << y;
  }
}

TEST(IconPNG, DecodesToTheRenderedPixels) {
  const std::vector<std::uint8_t> file = PNG(64);
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8), 0);

  png_image desc{};
  desc.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&desc, file.data(), file.size()));
  EXPECT_EQ(desc.width, 64u);
  EXPECT_EQ(desc.height, 64u);
  desc.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pix(PNG_IMAGE_SIZE(desc));
  ASSERT_TRUE(png_image_finish_read(&desc, nullptr, pix.data(), 0, nullptr));
  // Semi-transparent shadow pixels come back unchanged only if neither side
  // premultiplies.
  EXPECT_EQ(pix, Render(64).Pix);
}

TEST(IconShapes, SuperDist) {
  EXPECT_DOUBLE_EQ(superDist(0, 0), -1);
  EXPECT_DOUBLE_EQ(superDist(1, 0), 0);
  EXPECT_DOUBLE_EQ(superDist(0, -1), 0);
  EXPECT_DOUBLE_EQ(superDist(-2, 0), 1);
  // The corner is rounded: (0.9, 0.9) is outside, unlike in a true square.
  EXPECT_GT(superDist(0.9, 0.9), 0);
  EXPECT_LT(superDist(0.85, 0.85), 0);
}

TEST(IconShapes, InDrop) {
  struct Case {
    double x, y;
    bool want;
  } cases[] = {
      {512, 213.9, false},  // above the tip
      {512, 214, true},     // the tip
      {530, 230, false},    // beside the narrow tip
      {512, 400, true},
      {322, 600, true},     // where the sides meet the round bottom
      {321, 600, false},
      {512, 790, true},     // the bottom of the circle
      {512, 791, false},
      {702.5, 599, false},
      {512, 1024, false},
      {512, -5, false},
  };
  for (const Case& c : cases) EXPECT_EQ(inDrop(c.x, c.y), c.want) << c.x << "," << c.y;
}

}  // namespace
}  // namespace sorvo::icon
