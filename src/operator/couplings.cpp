#include "operator/couplings.hpp"

#include <algorithm>
#include <cmath>

#include "base/constants.hpp"

namespace orm {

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
  return b;
}

SystemCouplings completions_of_null_modes(const ModelView& model, const TreeView& tree, const EquationConstants& eq,
                                          const NullModes& modes) {
  SystemCouplings c;
  if (modes.empty()) return c;
  std::vector<int> position(static_cast<std::size_t>(model.nelem) + 1, 0);
  for (int p = 1; p <= model.nelem; ++p) position[static_cast<std::size_t>(tree.elem_order[p - 1])] = p;
  for (const std::vector<int>& mode : modes.modes) {
    if (mode.empty()) continue;
    std::vector<std::pair<int, cplx>> members;
    double total = 0.0;
    for (const int e : mode) {
      const double len = std::abs(model.end_of(e) - model.start_of(e));
      members.push_back({position[static_cast<std::size_t>(e)], model.normal(e) * len});
      total += len;
    }
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    RankOneTerm t;
    for (const auto& [p, nl] : members) {
      t.v.pos.push_back(p);
      t.v.value.push_back(nl);
    }
    t.w = t.v;
    const double mean_length = total / static_cast<double>(mode.size());
    t.s = eq.alpha / (four_pi * eq.visc * mean_length);
    c.completions.push_back(std::move(t));
  }
  return c;
}

void apply_couplings(const SystemCouplings& c, std::span<const double> x, std::span<double> y) {
  for (const RankOneTerm& t : c.completions) t.v.add_to(y, t.s * t.w.dot(x));
}

}  // namespace orm
