// The constructions of the approximate values that the plane geometry helpers of the model
// (model/geometry.h: polar points, forward and arc intersection, the two-point similarity) do
// not already provide: resection, the traverse between two known points, and heights from
// levelled height differences and zenith angles.
//
// Plane coordinates are (x, y) = (Hochwert, Rechtswert), bearings in gon clockwise from north;
// lengths in metres. Every function is pure: it reads its arguments and writes its outputs.
#pragma once

#include <array>
#include <vector>

namespace quavi {

using PlanePoint = std::array<double, 2>;

// Resection: the point N from which the known points A, B and C are seen in the directions
// r_a, r_b and r_c (gon) of one set-up. False, leaving `n` alone, when an angle between the
// rays vanishes or N lies on (or too near) the circle through A, B and C, where the point is
// not determined.
bool resection(const PlanePoint& a, const PlanePoint& b, const PlanePoint& c, double r_a, double r_b, double r_c,
               PlanePoint& n);

// Traverse from the known point K over k new points to the known point E. `angles` holds, for
// each new point i (k values), the angle r_next − r_prev between the directions measured at
// it to the following and to the preceding point of the chain; `distances` the k + 1 legs in
// chain order. The chain is computed in a frame of its own and fitted onto K and E by a
// similarity, which spreads the misclosure in proportion to the distance from K. False when
// the sizes do not match, or K and E coincide, or the chain's ends do in its own frame.
bool traverse(const PlanePoint& k, const PlanePoint& e, const std::vector<double>& angles,
              const std::vector<double>& distances, std::vector<PlanePoint>& new_points);

// Height of Q observed from a set-up on P with the zenith angle z (gon) over the slope distance
// D: H_Q = H_P + i + D·cos z − t, with the instrument height i and the target height t. This
// is the height difference of the zenith-angle and slope-distance equations solved for H_Q,
// so that the adjustment starts at its own model.
double height_over_zenith(double h_p, double instrument_height, double slope_distance, double zenith_gon,
                          double target_height);
// The same over the horizontal distance s: D·cos z = s·cot z.
double height_over_zenith_horizontal(double h_p, double instrument_height, double horizontal_distance,
                                     double zenith_gon, double target_height);
// Height of Q levelled from a set-up on P: the height-difference equation Δh = H_Q − H_P + t − i
// solved for H_Q.
double levelled_height(double h_p, double instrument_height, double height_difference, double target_height);

}  // namespace quavi
