#pragma once
// Example models for any number of elements. Three have known exact
// solutions: circular Couette flow, plane Poiseuille flow in a channel, and a
// cylinder translating inside a fixed concentric circle; they come with the
// exact velocities at their field points (and the exact force on the body
// where there is one). Two have none: a channel holding an array of
// cylinders, and the lid-driven square cavity. Each model comes with the
// control values that fit its quadtree and can be written as the two input
// files of a run; its field points can be replaced by a grid over the fluid.
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/pairs.hpp"
#include "base/run_block.hpp"

namespace orm {

enum class ExampleKind {
  couette, poiseuille, cylinder, channel, cavity, random_channel, cloud, half_channel, slip_channel, periodic_array
};

// Physical constants of a model file, and where the nodes of circles lie:
// on the circle, or (midpoints_on_circle) on the radius R / cos(pi/n) so that
// the element midpoints, the collocation points, lie on it (the generator's
// default).
struct ModelOptions {
  double visc = 1.0;
  double alpha = 1.0;
  double beta = 0.0;
  bool midpoints_on_circle = false;
};

// A model in the layout of input.dat, plus its exact answers.
struct ExampleModel {
  ExampleKind kind = ExampleKind::couette;
  std::string title;
  double visc = 1.0, alpha = 1.0, beta = 0.0;
  std::vector<double> node_xy;      // x, y per node
  std::vector<int> elem_nodes;      // first, second node per element
  std::vector<double> elem_bc;      // type x, type y, value x, value y per element
  std::vector<double> field_xy;     // x, y per field point
  // Element ranges (first, last) whose conditions hold in the elements'
  // normal-tangential frames: the Normal-tangential section of input.dat.
  std::vector<std::pair<int, int>> normal_tangential;
  std::vector<double> exact_uv;     // exact velocity (u, v) per field point (empty without an exact flow)
  bool has_body = false;            // elements 601.. form a body with a known force
  double exact_fx = 0.0, exact_fy = 0.0;
  std::string notes;                // the configuration and its exact solution, in words
  std::string field_notes;          // where its field points lie, in words (a grid replaces it)
  std::string sections;             // optional sections of input.dat after the field points (text),
                                    // then the Normal-tangential section of normal_tangential

  int nelem() const { return static_cast<int>(elem_nodes.size() / 2); }
  int nfield() const { return static_cast<int>(field_xy.size() / 2); }
  // As ModelView reads the block's arrays (all numbers from 1): node i,
  // element e's nodes and their positions, its condition, field point j.
  cplx node(int i) const { return pair_at(node_xy, i); }
  int first_node(int e) const { return pair_run(std::span<const int>(elem_nodes), e, 1)[0]; }
  int second_node(int e) const { return pair_run(std::span<const int>(elem_nodes), e, 1)[1]; }
  cplx start_of(int e) const { return node(first_node(e)); }
  cplx end_of(int e) const { return node(second_node(e)); }
  std::span<const double, 4> condition(int e) const {   // type x, type y, value x, value y
    return std::span<const double>(elem_bc).subspan(4 * static_cast<std::size_t>(e - 1)).first<4>();
  }
  cplx field_point(int j) const { return pair_at(field_xy, j); }
};

// Control values of input.cnd.
struct ControlValues {
  int maxel = 10, nlevmx = 10, nexp = 20, nexpl = 20;
  double tol = 1e-8;
  int maxia = 50, ncellmx = 100, nleafmx = 100, kdim = 30, nwksz = 10000;
  // Time steps of free bodies (the fourth group, after the default
  // preconditioner's third), written when nsteps > 0.
  int nsteps = 0;
  double dt = 0.0;
  int every = 1;
};

// Couette flow: n elements on each circle (n >= 8 keeps the field points,
// r = 0.6 .. 0.9, inside the outer polygon).
ExampleModel couette_model(int n, const ModelOptions& options);
// Poiseuille flow: n elements in all along the channel perimeter (n >= 4).
ExampleModel poiseuille_model(int n, const ModelOptions& options);
// Translating cylinder: 600 elements on the outer circle, n on the cylinder (n >= 3).
ExampleModel cylinder_model(int n, const ModelOptions& options);

// A channel 0 <= x <= 2, 0 <= y <= 1 (600 elements laid out as the
// Poiseuille model's; inlet and outlet hold the Poiseuille pressure and a
// zero tangential velocity) holding k x k fixed cylinders of m elements each
// (k >= 1, m >= 3); the cylinders, elements 601 on, are the body.
ExampleModel channel_model(int k, int m, const ModelOptions& options);
// The square 0 <= x, y <= 1 with its lid y = 1 moving with velocity (1, 0),
// n elements in all (n >= 4).
ExampleModel cavity_model(int n, const ModelOptions& options);

// Plane Poiseuille flow in the lower half 0 <= y <= 1/2 of the Poiseuille
// model's channel, its centre line a symmetry plane given in its elements'
// normal-tangential frame (n >= 10 elements in all).
ExampleModel half_channel_model(int n, const ModelOptions& options);
// Uniform flow of speed 1 along the channel [0, 2] x [0, 1] turned by 45
// degrees, every element in its frame: slip walls, the inlet fed by a normal
// velocity, the outlet free of shear (n >= 6 elements in all).
ExampleModel slip_channel_model(int n, const ModelOptions& options);

// The channel model's channel (0 <= x <= length, 0 <= y <= height, 600
// elements shared by the sides in proportion to their lengths, the pressure
// p = length - x) holding n fixed cylinders, m elements each, placed at
// random in the middle half length / 4 <= x <= 3 length / 4 from the seed
// (the same seed gives the same model on every machine), each at least half
// a radius (the larger one's) clear of the others and of the walls; the
// cylinders are the body. Their radius is random_channel_radius: 1/(4
// sqrt(n)) of the side of a square of the middle half's area (1/(4 sqrt(n))
// in the 2 x 1 channel), or drawn uniformly between radius_min and
// radius_max when these are given. Throws std::runtime_error when they
// cannot be placed.
struct RandomChannelOptions {
  double length = 2.0, height = 1.0;
  double radius_min = 0.0, radius_max = 0.0;   // 0: random_channel_radius
};
ExampleModel random_channel_model(int n, int m, unsigned long long seed, const ModelOptions& options,
                                  const RandomChannelOptions& channel = {});
double random_channel_radius(int n, const RandomChannelOptions& channel = {});

// The box -1 <= x, y <= 1 (walls at rest, the right side a free outflow when
// asked) holding n cylinders of radius cloud_radius(n) = 1/(4 sqrt(n)),
// m elements each, placed at random from the seed with centres at least 2.5
// diameters apart and 1.25 diameters from the walls, all moving with the
// velocity (u, v): a sedimenting cloud held at its velocity. Throws
// std::runtime_error when they cannot be placed.
struct CloudOptions {
  double u = 0.0, v = -0.3;
  bool outflow = false;
  int wall_elements_per_side = 100;
  // Free bodies instead: every cylinder free, pulled by the force (0, -force)
  // (its weight less its buoyancy), and at rest as written.
  bool free = false;
  double force = 1.0;
};
ExampleModel cloud_model(int n, int m, unsigned long long seed, const CloudOptions& cloud, const ModelOptions& options);
double cloud_radius(int n);

// k x k cylinders of m elements at the area fraction `fraction` in a
// periodic cell, fixed and driven by the pressure gradient (-1, 0) or free
// and settling (PeriodicArrayOptions): on the square
// lattice (cell k x k), the hexagonal one (rows sqrt(3)/2 apart, every other
// shifted by a half; k even, cell k x k sqrt(3)/2), or placed at random in
// the cell k x k with centres 2.5 radii apart (from the seed). Throws
// std::invalid_argument for a fraction the layout cannot hold and
// std::runtime_error when the random cylinders cannot be placed.
enum class PeriodicLayout { square, hexagonal, random };
struct PeriodicArrayOptions {
  PeriodicLayout layout = PeriodicLayout::square;
  double fraction = 0.2;           // area fraction of the cylinders
  unsigned long long seed = 1;     // of the random placement
  // 0: fixed cylinders driven by the gradient (-1, 0); F > 0: free cylinders
  // pulled by (0, -F) each, the gradient balancing their pulls.
  double free_force = 0.0;
};
ExampleModel periodic_array_model(const PeriodicArrayOptions& array, int k, int m, const ModelOptions& options);

// Replaces the model's field points by the points of an nx x ny grid of
// cells over the bounding box of its nodes (one point at each cell centre)
// that lie in the fluid and no closer to any element than its length.
void place_grid_field_points(ExampleModel& model, int nx, int ny);

// Replaces the model's field points by the lattice points (i h, j h), i and j
// integers, in the bounding box of its nodes that lie in the fluid and farther
// from every element than its length, row by row from the bottom, each
// row from the left. Throws std::invalid_argument unless h > 0 and the box
// holds at most max_lattice_points lattice points.
void place_lattice_field_points(ExampleModel& model, double h);
// The number of lattice points of spacing h in the bounding box (-1 when it
// is beyond counting).
long long lattice_point_count(const ExampleModel& model, double h);
constexpr long long max_lattice_points = 20'000'000;

// Whether the model's flow is known in closed form (exact_velocity applies).
bool has_exact_flow(ExampleKind kind);

// The exact velocity of the model's flow at (x, y) inside the fluid.
std::pair<double, double> exact_velocity(ExampleKind kind, double visc, double x, double y);

// beta = 0.1 x the median element length: the velocity equation's null
// vector on bodies with prescribed velocity is removed while the solution
// keeps second-order accuracy (the generator's default).
double recommended_beta(const ExampleModel& model);

// Control values whose tree capacities fit the model: the quadtree of the
// model is built once and its cell, leaf and block counts are given a margin.
ControlValues control_values_for(const ExampleModel& model);

// The same values as the run's control parameters (no third group: the
// program's default preconditioner).
ControlParameters control_parameters_of(const ControlValues& control);

// The texts of input.cnd and input.dat.
std::string control_file_text(const ControlValues& control);
std::string model_file_text(const ExampleModel& model);

}  // namespace orm
