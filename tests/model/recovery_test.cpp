// Recovery of element velocities and tractions from the solved vector, and
// the force on the body (elements 601 on).
#include "model/recovery.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct RecoveryCase {
  const char* name;
  double type_x, type_y, value_x, value_y;
  double solved_x, solved_y;
  double u_x, u_y, t_x, t_y;   // expected after recovery
};

// Per direction: a code of exactly 1.0 turns the solved value into the
// traction and shows the prescribed velocity; any other code keeps the solved
// velocity and shows the prescribed traction.
const RecoveryCase recovery_cases[] = {
    {"both velocities prescribed", 1.0, 1.0, 2.0, 3.0, 11.0, 12.0, 2.0, 3.0, 11.0, 12.0},
    {"velocity x, traction y", 1.0, 2.0, 5.0, 7.0, 21.0, 22.0, 5.0, 22.0, 21.0, 7.0},
    {"traction x, velocity y", 2.0, 1.0, 0.5, 0.25, 41.0, 42.0, 41.0, 0.25, 0.5, 42.0},
    {"codes 0 and 3 mean traction", 0.0, 3.0, -1.0, -2.0, 31.0, 32.0, 31.0, 32.0, -1.0, -2.0},
    {"a code near 1 is not 1", 1.0000000000000002, 0.9999999999999999, 8.0, 9.0, 51.0, 52.0, 51.0, 52.0, 8.0,
     9.0},
};

TEST(RecoverSolution, CombinesSolvedAndPrescribedValuesByCode) {
  for (const RecoveryCase& c : recovery_cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> elem_order{1};
    std::vector<double> elem_bc{c.type_x, c.type_y, c.value_x, c.value_y};
    std::vector<double> u_bnd{-99.0, -99.0};   // the right-hand side, overwritten
    std::vector<double> t_bnd{c.solved_x, c.solved_y};
    orm::ModelView model;
    model.nelem = 1;
    model.elem_bc = elem_bc;
    orm::recover_solution(orm::SystemLayout{1, 0}, model, elem_order, u_bnd, t_bnd);
    EXPECT_EQ(u_bnd, (std::vector<double>{c.u_x, c.u_y}));
    EXPECT_EQ(t_bnd, (std::vector<double>{c.t_x, c.t_y}));
  }
}

// The solved vector is in tree order; every element must receive the pair of
// its own tree position, whatever the permutation.
TEST(RecoverSolution, SortsTreeOrderBackToElementOrder) {
  const int nelem = 4;
  const std::vector<int> elem_order{3, 1, 4, 2};
  // Element e: codes and values of the table above, so every kind of pair occurs.
  std::vector<double> elem_bc{1.0, 1.0, 2.0, 3.0,     // element 1
                                    1.0, 2.0, 5.0, 7.0,     // element 2
                                    0.0, 3.0, -1.0, -2.0,   // element 3
                                    2.0, 1.0, 0.5, 0.25};   // element 4
  // The solved pair of element e is (10e + 1, 10e + 2), stored at its tree position.
  std::vector<double> t_bnd{31.0, 32.0, 11.0, 12.0, 41.0, 42.0, 21.0, 22.0};
  std::vector<double> u_bnd(2 * nelem, -99.0);
  orm::ModelView model;
  model.nelem = nelem;
  model.elem_bc = elem_bc;
  orm::recover_solution(orm::SystemLayout{nelem, 0}, model, elem_order, u_bnd, t_bnd);
  EXPECT_EQ(u_bnd, (std::vector<double>{2.0, 3.0, 5.0, 22.0, 31.0, 32.0, 41.0, 0.25}));
  EXPECT_EQ(t_bnd, (std::vector<double>{11.0, 12.0, 21.0, 7.0, -1.0, -2.0, 0.5, 42.0}));
}

// An element in its normal-tangential frame: its solved and prescribed
// values are normal and tangential components, shown in x and y. The
// normal n = (0.6, -0.8) (exact in binary up to one rounding) and the
// tangent (0.8, 0.6).
TEST(RecoverSolution, TurnsTheComponentsOfAnElementInItsFrame) {
  const std::vector<int> elem_order{1};
  // A slip wall (normal velocity 0.5, tangential traction 0.25) whose
  // normal traction 3 and tangential velocity 2 were solved.
  std::vector<double> elem_bc{1.0, 2.0, 0.5, 0.25}, elem_normal{0.6, -0.8};
  const std::vector<std::uint8_t> frames{1};
  std::vector<double> u_bnd{-99.0, -99.0}, t_bnd{3.0, 2.0};
  orm::ModelView model;
  model.nelem = 1;
  model.elem_bc = elem_bc;
  model.elem_normal = elem_normal;
  model.frames = frames;
  orm::recover_solution(orm::SystemLayout{1, 0}, model, elem_order, u_bnd, t_bnd);
  // u = 0.5 n + 2 tau, t = 3 n + 0.25 tau.
  EXPECT_NEAR(u_bnd[0], 0.5 * 0.6 + 2.0 * 0.8, 1e-15);
  EXPECT_NEAR(u_bnd[1], -0.5 * 0.8 + 2.0 * 0.6, 1e-15);
  EXPECT_NEAR(t_bnd[0], 3.0 * 0.6 + 0.25 * 0.8, 1e-15);
  EXPECT_NEAR(t_bnd[1], -3.0 * 0.8 + 0.25 * 0.6, 1e-15);
}

// A chain of nelem elements e = (e, e+1), the last closing back to node 1,
// with nodes on a line at x = 0.5 (i - 1); every element carries a non-zero
// traction, so only the body selection keeps elements out of the force.
struct ForceModel {
  explicit ForceModel(int nelem) : nelem(nelem), node_xy(2 * nelem), elem_nodes(2 * nelem), t_bnd(2 * nelem) {
    for (int i = 1; i <= nelem; ++i) {
      node_xy[2 * i - 2] = 0.5 * (i - 1);
      node_xy[2 * i - 1] = 0.0;
      elem_nodes[2 * i - 2] = i;
      elem_nodes[2 * i - 1] = i == nelem ? 1 : i + 1;
      t_bnd[2 * i - 2] = 1.0 + i;
      t_bnd[2 * i - 1] = -3.0 * i;
    }
  }
  std::pair<double, double> force() {
    orm::ModelView model;
    model.nelem = nelem;
    model.node_xy = node_xy;
    model.elem_nodes = elem_nodes;
    return orm::body_force(model, t_bnd);
  }
  int nelem;
  std::vector<double> node_xy;
  std::vector<int> elem_nodes;
  std::vector<double> t_bnd;
};

TEST(BodyForce, FirstSixHundredElementsNeverContribute) {
  for (const int nelem : {1, 2, 599, 600}) {
    SCOPED_TRACE(nelem);
    const auto [fx, fy] = ForceModel(nelem).force();
    EXPECT_EQ(fx, 0.0);
    EXPECT_EQ(fy, 0.0);
  }
}

TEST(BodyForce, ElementSixHundredOneAloneGivesMinusTractionTimesLength) {
  ForceModel m(601);   // element 601 closes the chain: from x = 300 back to x = 0
  m.t_bnd[1200] = 0.125;
  m.t_bnd[1201] = -0.75;
  const auto [fx, fy] = m.force();
  EXPECT_DOUBLE_EQ(fx, -0.125 * 300.0);
  EXPECT_DOUBLE_EQ(fy, 0.75 * 300.0);
}

TEST(BodyForce, SumsMinusTractionTimesLengthOverTheBodyElements) {
  ForceModel m(603);
  // The body is the triangle of nodes 601 (0, 0), 602 (0.5, 0), 603 (3.5, 4):
  // elements 601, 602, 603 of lengths 0.5, 5 and sqrt(28.25).
  m.elem_nodes[2 * 603 - 1] = 601;
  m.node_xy[2 * 601 - 2] = 0.0;
  m.node_xy[2 * 602 - 2] = 0.5;
  m.node_xy[2 * 603 - 2] = 3.5;
  m.node_xy[2 * 603 - 1] = 4.0;
  // Element 601, length 0.5, traction (-2, 4): contributes (+1, -2).
  m.t_bnd[1200] = -2.0;
  m.t_bnd[1201] = 4.0;
  m.t_bnd[1202] = 1.0;   // element 602: (-5, +2.5)
  m.t_bnd[1203] = -0.5;
  m.t_bnd[1204] = 0.2;   // element 603
  m.t_bnd[1205] = 0.1;
  const double len603 = std::sqrt(28.25);
  const auto [fx, fy] = m.force();
  EXPECT_DOUBLE_EQ(fx, 1.0 - 5.0 - 0.2 * len603);
  EXPECT_DOUBLE_EQ(fy, -2.0 + 2.5 - 0.1 * len603);

  m.t_bnd[1202] = m.t_bnd[1203] = m.t_bnd[1204] = m.t_bnd[1205] = 0.0;
  const auto [fx1, fy1] = m.force();
  EXPECT_EQ(fx1, 1.0);
  EXPECT_EQ(fy1, -2.0);
}

}  // namespace
