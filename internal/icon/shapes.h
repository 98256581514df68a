#pragma once
// The shapes of the application icon, in its 1024 × 1024 design space
// (x to the right, y downward, centre 512, 512).

namespace sorvo::icon {

// (|u|⁵ + |v|⁵)^(1/5) − 1: negative inside the rounded square of half-size 1,
// zero on its edge, and growing with the distance outside it.
double superDist(double u, double v);

// superDist(u, v) <= 0, deciding by the sum of fifth powers alone wherever it
// can: the root dominates the time of a render.
bool inSquare(double u, double v);

// Whether the design point lies inside the water drop: a round bottom of
// radius 190 about (512, 600) under a tapering top whose tip is at (512, 214).
bool inDrop(double x, double y);

}  // namespace sorvo::icon
