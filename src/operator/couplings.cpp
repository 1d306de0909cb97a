/*
 * Builds sparse vectors over element pairs from lists of elements, then applies them to system
 * vectors. Both builders invert the tree's element order and sort the members by tree position, so
 * what they return fits only vectors laid out by that same tree. completions_of_null_modes leaves
 * the border empty; free_body_border returns it separately. Likewise apply_couplings handles the
 * completions alone and apply_border the border alone, both adding into the pair results already
 * in place.
 */
#include "operator/couplings.hpp"

#include <algorithm>
#include <cmath>

#include "base/constants.hpp"

namespace orm {

// Real dot product of the stored pairs with x: both components are multiplied and summed, with no
// complex product. Positions count from 1.
double PairVector::dot(std::span<const double> x) const {
  double d = 0.0;
  for (std::size_t k = 0; k < pos.size(); ++k) {
    const cplx p = pair_at(x, pos[k]);
    d += value[k].real() * p.real() + value[k].imag() * p.imag();
  }
  return d;
}

void PairVector::add_to(std::span<double> y, double a) const {
  for (std::size_t k = 0; k < pos.size(); ++k) add_pair(y, pos[k], a * value[k]);
}

std::size_t SystemCouplings::bytes() const {
  std::size_t b = 0;
  for (const RankOneTerm& t : completions) b += t.v.bytes() + t.w.bytes();
  // Indexing rows by the column count relies on both having the same length, as free_body_border
  // leaves them.
  for (std::size_t j = 0; j < border.columns.size(); ++j) b += border.columns[j].bytes() + border.rows[j].bytes();
  return b;
}

SystemCouplings completions_of_null_modes(const ModelView& model, const TreeView& tree, const EquationConstants& eq,
                                          const NullModes& modes) {
  SystemCouplings c;
  if (modes.empty()) return c;
  // Inverse of elem_order: element number to tree position. Both count from 1, so entry 0 stays
  // unused.
  std::vector<int> position(static_cast<std::size_t>(model.nelem) + 1, 0);
  for (int p = 1; p <= model.nelem; ++p) position[static_cast<std::size_t>(tree.elem_order[p - 1])] = p;
  for (const std::vector<int>& mode : modes.modes) {
    // An empty mode would make the mean length below 0/0.
    if (mode.empty()) continue;
    std::vector<std::pair<int, cplx>> members;
    double total = 0.0;
    for (const int e : mode) {
      const double len = std::abs(model.end_of(e) - model.start_of(e));
      // The normal density n L, in the frame of an element in its frame: (L, 0).
      members.push_back({position[static_cast<std::size_t>(e)], model.in_frame(e) ? cplx(len, 0.0) : model.normal(e) * len});
      total += len;
    }
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    RankOneTerm t;
    for (const auto& [p, nl] : members) {
      t.v.pos.push_back(p);
      t.v.value.push_back(nl);
    }
    t.w = t.v;
    // Lengths 1 and 3 give a mean of 2, hence s = alpha / (8 pi mu).
    const double mean_length = total / static_cast<double>(mode.size());
    t.s = eq.alpha / (four_pi * eq.visc * mean_length);
    c.completions.push_back(std::move(t));
  }
  return c;
}

void apply_couplings(const SystemCouplings& c, std::span<const double> x, std::span<double> y) {
  for (const RankOneTerm& t : c.completions) t.v.add_to(y, t.s * t.w.dot(x));
}

BorderTerms free_body_border(const ModelView& model, const TreeView& tree, const EquationConstants& eq,
                             std::span<const FreeBody> bodies) {
  BorderTerms b;
  if (bodies.empty()) return b;
  std::vector<int> position(static_cast<std::size_t>(model.nelem) + 1, 0);
  for (int p = 1; p <= model.nelem; ++p) position[static_cast<std::size_t>(tree.elem_order[p - 1])] = p;
  const double force_scale = eq.alpha / (four_pi * eq.visc);
  for (const FreeBody& body : bodies) {
    std::vector<std::pair<int, int>> members;   // (tree position, element)
    for (const int e : body.elements) members.push_back({position[static_cast<std::size_t>(e)], e});
    std::sort(members.begin(), members.end());
    PairVector cu, cv, cw, ru, rv, rw;
    for (const auto& [p, e] : members) {
      const cplx d = model.midpoint(e) - body.centre;
      const double len = std::abs(model.end_of(e) - model.start_of(e));
      // For an offset (0, 2) and radius 2 this is (-1, 0). Dividing by the radius matches the
      // unknown W = Omega R.
      const cplx turn(-d.imag() / body.radius, d.real() / body.radius);   // Omega x (x - c) per unit W
      for (PairVector* v : {&cu, &cv, &cw, &ru, &rv, &rw}) v->pos.push_back(p);
      cu.value.push_back(cplx(eq.alpha, 0.0));
      cv.value.push_back(cplx(0.0, eq.alpha));
      cw.value.push_back(eq.alpha * turn);
      // Rows carry the element length because they sum forces over elements; columns hold
      // velocities at points and do not.
      ru.value.push_back(cplx(force_scale * len, 0.0));
      rv.value.push_back(cplx(0.0, force_scale * len));
      rw.value.push_back(force_scale * len * turn);
    }
    // The order U, V, W fixes the layout that rigid_motions reads back.
    b.columns.insert(b.columns.end(), {cu, cv, cw});
    b.rows.insert(b.rows.end(), {ru, rv, rw});
    b.rhs.insert(b.rhs.end(), {force_scale * body.fx, force_scale * body.fy, force_scale * body.torque / body.radius});
    b.mover_centre.push_back(body.centre);
    b.mover_radius.push_back(body.radius);
  }
  return b;
}

// Needs the bodies in the order given to free_body_border and three extras for each. W = 6 with
// radius 2 gives a rate of 3.
std::vector<RigidMotion> rigid_motions(std::span<const FreeBody> bodies, std::span<const double> extra) {
  std::vector<RigidMotion> out;
  for (std::size_t k = 0; k < bodies.size(); ++k)
    out.push_back({extra[3 * k], extra[3 * k + 1], extra[3 * k + 2] / bodies[k].radius});
  return out;
}

void apply_border(const BorderTerms& b, std::span<const double> x_pairs, std::span<const double> x_extra,
                  std::span<double> y_pairs, std::span<double> y_extra) {
  // x_pairs must not share storage with y_pairs, or a row would read pairs its column has just
  // changed.
  for (int j = 0; j < b.nextra(); ++j) {
    b.columns[static_cast<std::size_t>(j)].add_to(y_pairs, x_extra[static_cast<std::size_t>(j)]);
    y_extra[static_cast<std::size_t>(j)] = b.rows[static_cast<std::size_t>(j)].dot(x_pairs);
  }
}

}  // namespace orm
