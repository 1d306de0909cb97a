#pragma once
// The building blocks the example models are made of: closed polygons with a
// boundary-condition rule, circles, the channel of the channel models, field
// points, and the tests of where a point lies with respect to the boundary.
// Internal to src/examples.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "examples/example_models.hpp"

namespace orm {

// The channel 0 <= x <= L, 0 <= y <= H of the Poiseuille and channel models,
// driven by the pressure p = p0 - G x.
constexpr double channel_length = 2.0, channel_height = 1.0;
constexpr double poiseuille_g = 1.0, poiseuille_p0 = 2.0;

// Type code and value for both directions of one element.
struct ElementBc {
  double type_x, type_y, value_x, value_y;
};

using BcRule = std::function<ElementBc(double xm, double ym, double nx, double ny)>;

// Appends the closed polygon through `points` (x, y pairs): element i runs
// from its node i to node i + 1, the last back to the first. The rule gets
// each element's midpoint and unit normal (the direction turned clockwise).
void add_closed_polygon(ExampleModel& m, const std::vector<double>& points, const BcRule& rule);

// n points on a circle about the origin, counter-clockwise (normals point
// out of the disc) or clockwise (normals point into it). With
// options.midpoints_on_circle the points lie on the radius R / cos(pi/n), so
// that the midpoints of the chords, the collocation points, lie on the circle
// of radius R: the polygon then straddles the circle instead of lying inside
// it (about 5 times smaller force error on the cylinder at equal element
// count).
std::vector<double> circle_points(double radius, int n, bool counter_clockwise, const ModelOptions& options);

// Prescribes the given velocity field at every element midpoint.
BcRule velocity_bc(const std::function<std::pair<double, double>(double, double)>& velocity);

// A field point, with the exact velocity there when the flow is known.
void add_field_point(ExampleModel& m, double x, double y);

// Field points on the ray at `angle` through the given radii.
void add_radial_field_points(ExampleModel& m, double angle, const std::vector<double>& radii);

ExampleModel empty_model(ExampleKind kind, const ModelOptions& o);

// Every real of the files with all 17 significant digits, so the model read
// back is the model built here.
std::string real_text(double v);
std::string code_text(double v);

// A capacity with a margin of a quarter and at least 100.
int with_margin(long long needed);

// How the inlet and outlet of the channel are held: by both traction
// components of the Poiseuille flow, or by its normal traction (the
// pressure) together with a zero tangential velocity. Both hold the
// Poiseuille flow exactly; the second also suits a flow that bodies in the
// channel slow down, since it does not impose the shear of the full flow.
enum class OpenEnds { poiseuille_tractions, pressure_and_parallel_flow };

// The channel with n elements, counter-clockwise from (0, 0): bottom wall,
// outlet, top wall, inlet, n / 3 elements on each wall and the rest shared
// by inlet and outlet. Walls carry zero velocity.
void add_channel_boundary(ExampleModel& m, int n, OpenEnds ends);

// The same for the channel 0 <= x <= length, 0 <= y <= height driven by the
// pressure p = length - x (G = 1), its elements shared by the sides in
// proportion to their lengths (as the 2 x 1 channel's 200 : 100 : 200 : 100).
void add_channel_boundary(ExampleModel& m, int n, OpenEnds ends, double length, double height);

// Distance from the point p to the segment from a to b.
double segment_distance(cplx p, cplx a, cplx b);

// Winding number of the whole boundary about (x, y): the sum of the angles
// the elements subtend, over 2 pi. The outer boundary runs counter-clockwise
// and every body clockwise, so it is 1 exactly in the fluid.
int boundary_winding_number(const ExampleModel& m, double x, double y);

// Whether a field point at (x, y) lies in the fluid and at least one element
// length from every element: closer points see the discretisation error of
// the constant elements.
bool in_fluid_with_margin(const ExampleModel& m, double x, double y);

}  // namespace orm
