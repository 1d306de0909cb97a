#pragma once
// The solves of a periodic cell and what they give: the pressure gradient,
// the mean velocity, the flow rate of a channel and the permeability tensor.
// Free bodies move in the cell as in the plane: their motions are unknowns of
// every solve, their external loads boundary data of the first.
//
// Doubly periodic cell. The flow is represented as u = U + E with E the
// boundary integrals over all images (the periodic Green's function, whose
// force is balanced by a mean pressure gradient: H. Hasimoto (1959), "On the
// periodic fundamental solutions of the Stokes equations and their
// application to viscous flow past a cubic array of spheres", J. Fluid
// Mech. 5, 317-328) and U a uniform velocity. Given U, the boundary
// equations have one solution, whose forces fix the pressure gradient by the
// momentum balance of the cell: the fluid's force on the bodies is -G A
// (A the cell's area), so G = sum_e t_e L_e / A. The flow for a given G is
// therefore a combination of solves with the same plan: one with the
// model's boundary values and U = 0 (left out when they are all zero), and
// one per direction with U = e_x, e_y and no boundary values. The same two
// give the permeability, <u> = -K G / mu, K = -mu [<u>_x <u>_y] [G_x G_y]^-1.
// The mean velocity over the cell (the superficial one: the bodies count
// with their own velocity) is U + (1/A) int_cell E + (1/A) sum_B int_B u_B,
// E vanishing inside the bodies; the last term is -sum_e x_e (u_e . n_e) L_e
// over the bodies' elements (the divergence theorem, n out of the fluid).
//
// Periodic channel. The walls hold the fluid and the velocity has no free
// constant; the mean gradient gx enters through the plane Poiseuille flow
// u_p = gx (y - y_c)^2 / (2 mu) e_x with pressure gx x, which the boundary
// values lose (u - u_p, t - sigma_p n), and which recovery adds back. The
// flow rate is the fluid's volume flux per period over the period.
#include <vector>

#include "krylov/gmres.hpp"
#include "model/periodic_cell.hpp"
#include "solver/boundary_system.hpp"

namespace orm {

struct PeriodicResult {
  std::vector<GmresResult> solves;    // in the order they ran
  cplx pressure_gradient;             // of the flow solved (the cell's G)
  cplx mean_velocity;                 // superficial, over the cell
  cplx mean_flow;                     // U of the representation
  double flow_rate = 0.0;             // channel: volume flux per unit depth
  bool has_permeability = false;
  double permeability[4] = {0, 0, 0, 0};   // Kxx, Kxy, Kyx, Kyy
  double force_x = 0.0, force_y = 0.0;     // the fluid's force on all boundaries
};

// Solves the cell's flow for its pressure gradient with the options' kdim,
// tolerance and log; the solution is left as solve leaves it (tree order, in
// the system's and the block's t_bnd). A channel's boundary values are
// changed for the solve and given back; finish_periodic_recovery then adds
// the Poiseuille flow to the recovered solution.
PeriodicResult solve_periodic(BoundarySystem& sys, const PeriodicCell& cell, std::span<const FreeBody> bodies,
                              const SolveOptions& options);

// After recover_solution (element order): a channel's Poiseuille flow added
// to the velocities and tractions.
void finish_periodic_recovery(const ModelView& model, const PeriodicCell& cell, double visc, std::span<double> u,
                              std::span<double> t);

}  // namespace orm
