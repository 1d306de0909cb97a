#pragma once
// Example models with known exact solutions, for any number of elements:
// circular Couette flow, plane Poiseuille flow in a channel, and a cylinder
// translating inside a fixed concentric circle. Each model comes with the
// control values that fit its quadtree and with the exact velocities at its
// field points (and the exact force on the body where there is one), and can
// be written as the two input files of a run.
#include <string>
#include <utility>
#include <vector>

namespace orm {

enum class ExampleKind { couette, poiseuille, cylinder };

// Physical constants of a model file.
struct ModelOptions {
  double visc = 1.0;
  double alpha = 1.0;
  double beta = 0.0;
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
  std::vector<double> exact_uv;     // exact velocity (u, v) per field point
  bool has_body = false;            // elements 601.. form a body with a known force
  double exact_fx = 0.0, exact_fy = 0.0;
  std::string notes;                // the configuration and its exact solution, in words

  int nelem() const { return static_cast<int>(elem_nodes.size() / 2); }
  int nfield() const { return static_cast<int>(field_xy.size() / 2); }
};

// Control values of input.cnd.
struct ControlValues {
  int maxel = 10, nlevmx = 10, nexp = 20, nexpl = 20;
  double tol = 1e-8;
  int maxia = 50, ncellmx = 100, nleafmx = 100, kdim = 30, nwksz = 10000;
};

// Couette flow: n elements on each circle (n >= 8 keeps the field points,
// r = 0.6 .. 0.9, inside the outer polygon).
ExampleModel couette_model(int n, const ModelOptions& options);
// Poiseuille flow: n elements in all along the channel perimeter (n >= 4).
ExampleModel poiseuille_model(int n, const ModelOptions& options);
// Translating cylinder: 600 elements on the outer circle, n on the cylinder (n >= 3).
ExampleModel cylinder_model(int n, const ModelOptions& options);

// The exact velocity of the model's flow at (x, y) inside the fluid.
std::pair<double, double> exact_velocity(ExampleKind kind, double visc, double x, double y);

// Control values whose tree capacities fit the model: the quadtree of the
// model is built once and its cell, leaf and block counts are given a margin.
ControlValues control_values_for(const ExampleModel& model);

// The texts of input.cnd and input.dat.
std::string control_file_text(const ControlValues& control);
std::string model_file_text(const ExampleModel& model);

}  // namespace orm
