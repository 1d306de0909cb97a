// Two channels whose conditions are given in the normal-tangential frame of
// their elements (the Normal-tangential section of input.dat), with exact
// solutions: the Poiseuille flow in the lower half of the channel, whose
// centre line is a symmetry plane, and the uniform flow along a channel
// turned by 45 degrees between slip walls.
#include <cmath>
#include <cstdio>

#include "examples/example_models.hpp"
#include "examples/model_parts.hpp"

namespace orm {

// The lower half 0 <= y <= 1/2 of the Poiseuille channel, counter-clockwise
// from (0, 0): bottom wall (at rest), outlet, the centre line y = 1/2, inlet,
// with 2n/5 elements on the wall and on the centre line and the rest shared
// by inlet and outlet (the sides' lengths 2 : 1/2 : 2 : 1/2). The centre line
// is a symmetry plane: in its elements' frames no flow through it (normal
// velocity 0, type 1) and no shear (tangential traction 0, type 2). Inlet and
// outlet hold the pressure p = 2 - x as normal traction with a zero
// tangential velocity, in x and y. The flow is the full channel's:
// u = G/(2 mu) y (1 - y), G = 1.
ExampleModel half_channel_model(int n, const ModelOptions& options) {
  ExampleModel m = empty_model(ExampleKind::half_channel, options);
  m.title = "Poiseuille flow in the half channel 0<x<2, 0<y<1/2, symmetry plane y=1/2";
  const double h = 0.5 * channel_height;
  const int n_wall = 2 * n / 5, n_outlet = (n - 2 * n_wall) / 2, n_inlet = n - 2 * n_wall - n_outlet;
  std::vector<double> p;
  for (int i = 0; i < n_wall; ++i) p.insert(p.end(), {channel_length * i / n_wall, 0.0});
  for (int i = 0; i < n_outlet; ++i) p.insert(p.end(), {channel_length, h * i / n_outlet});
  for (int i = 0; i < n_wall; ++i) p.insert(p.end(), {channel_length - channel_length * i / n_wall, h});
  for (int i = 0; i < n_inlet; ++i) p.insert(p.end(), {0.0, h - h * i / n_inlet});
  add_closed_polygon(m, p, [h](double xm, double ym, double nx, double) {
    if (ym == 0.0) return ElementBc{1.0, 1.0, 0.0, 0.0};             // wall at rest
    if (ym == h) return ElementBc{1.0, 2.0, 0.0, 0.0};               // symmetry plane, in its frame
    const double pressure = poiseuille_p0 - poiseuille_g * xm;
    return ElementBc{2.0, 1.0, -pressure * nx, 0.0};                 // t_x = -p n_x, v = 0
  });
  m.normal_tangential.push_back({n_wall + n_outlet + 1, 2 * n_wall + n_outlet});
  for (const double y : {0.05, 0.15, 0.25, 0.35, 0.45}) add_field_point(m, 1.0, y);
  char notes[1024];
  std::snprintf(notes, sizeof notes,
                "Plane Poiseuille flow in the lower half 0 <= x <= 2, 0 <= y <= 1/2 of the channel, boundary\n"
                "counter-clockwise from (0,0): bottom wall at rest (elements 1..%d), outlet x = 2, centre line\n"
                "y = 1/2, inlet x = 0. The centre line (elements %d..%d) is a symmetry plane, written in its\n"
                "elements' normal-tangential frame (the Normal-tangential section): normal velocity 0 (code 1.0)\n"
                "and tangential traction 0 (code 2.0). Inlet and outlet: pressure p = 2 - x as normal traction\n"
                "(t_x = -p n_x, code 2.0) and v = 0 (code 1.0).\n"
                "Exact: u = G/(2 mu) y (1 - y), v = 0, p = 2 - x, G = 1; wall traction (-1/2, p); on the centre\n"
                "line u = 1/(8 mu) and the normal traction -p.\n",
                n_wall, n_wall + n_outlet + 1, 2 * n_wall + n_outlet);
  m.notes = notes;
  m.field_notes = "The field points are a profile across the half channel at x = 1.\n";
  return m;
}

// The channel [0, 2] x [0, 1] turned by 45 degrees about the origin,
// counter-clockwise from (0, 0): wall, outlet, wall, inlet, n/3 elements on
// each wall and the rest shared by inlet and outlet. Every element holds its
// conditions in its frame: the walls slip (normal velocity 0, tangential
// traction 0), the inlet is fed by the normal velocity -1 (into the fluid)
// with no tangential velocity, and the outlet lets the normal velocity 1 out
// free of shear. The flow is uniform, u = (1, 1)/sqrt(2) of speed 1; every
// velocity is prescribed normal to the boundary, so the pressure level is
// free: the default preconditioner makes the mean of -t.n zero, p = 0.
ExampleModel slip_channel_model(int n, const ModelOptions& options) {
  ExampleModel m = empty_model(ExampleKind::slip_channel, options);
  m.title = "Uniform flow of speed 1 along a channel turned by 45 degrees, slip walls";
  const int n_wall = n / 3, n_outlet = (n - 2 * n_wall) / 2, n_inlet = n - 2 * n_wall - n_outlet;
  std::vector<double> local;
  for (int i = 0; i < n_wall; ++i) local.insert(local.end(), {channel_length * i / n_wall, 0.0});
  for (int i = 0; i < n_outlet; ++i) local.insert(local.end(), {channel_length, channel_height * i / n_outlet});
  for (int i = 0; i < n_wall; ++i)
    local.insert(local.end(), {channel_length - channel_length * i / n_wall, channel_height});
  for (int i = 0; i < n_inlet; ++i) local.insert(local.end(), {0.0, channel_height - channel_height * i / n_inlet});
  const double c = std::sqrt(0.5);
  std::vector<double> p(local.size());
  for (std::size_t k = 0; k < local.size(); k += 2) {
    p[k] = c * (local[k] - local[k + 1]);
    p[k + 1] = c * (local[k] + local[k + 1]);
  }
  // The side of an element from its normal: along the channel (c, c) the
  // outlet, against it the inlet, across it a wall.
  add_closed_polygon(m, p, [c](double, double, double nx, double ny) {
    const double along = c * (nx + ny);
    if (along > 0.5) return ElementBc{1.0, 2.0, 1.0, 0.0};    // outlet
    if (along < -0.5) return ElementBc{1.0, 1.0, -1.0, 0.0};  // inlet
    return ElementBc{1.0, 2.0, 0.0, 0.0};                     // slip wall
  });
  m.normal_tangential.push_back({1, m.nelem()});
  for (const double s : {0.25, 0.75, 1.25, 1.75}) add_field_point(m, c * (s - 0.5), c * (s + 0.5));
  m.notes =
      "The channel 0 <= x' <= 2, 0 <= y' <= 1 turned by 45 degrees about the origin (x = (x' - y')/sqrt 2,\n"
      "y = (x' + y')/sqrt 2), counter-clockwise from (0,0): wall, outlet, wall, inlet. Every element in its\n"
      "normal-tangential frame (the Normal-tangential section): slip walls (normal velocity 0 code 1.0,\n"
      "tangential traction 0 code 2.0), inlet fed by the normal velocity -1 with zero tangential velocity\n"
      "(codes 1.0), outlet with the normal velocity 1 and zero tangential traction.\n"
      "Exact: the uniform flow u = (1, 1)/sqrt 2, constant pressure (its level is free: the default\n"
      "preconditioner gives p = 0), zero tractions; the walls slip with the tangential velocity 1 or -1.\n";
  m.field_notes = "The field points lie on the centre line.\n";
  return m;
}

}  // namespace orm
