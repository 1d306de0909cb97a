#include "app/time_stepping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/bins.hpp"
#include "base/constants.hpp"
#include "base/shortest_number.hpp"

namespace orm {

namespace {

// Distance between two segments, with the closest points.
struct Closest {
  double d = 0.0;
  cplx p, q;
};

cplx closest_on_segment(cplx a, cplx b, cplx x) {
  const cplx ab = b - a;
  const double len2 = std::norm(ab);
  if (!(len2 > 0.0)) return a;
  const double t = std::clamp(((x - a) * std::conj(ab)).real() / len2, 0.0, 1.0);
  return a + t * ab;
}

Closest segment_distance(cplx a, cplx b, cplx c, cplx d) {
  Closest best{std::abs(closest_on_segment(c, d, a) - a), a, closest_on_segment(c, d, a)};
  const auto take = [&](cplx p, cplx q) {
    const double dist = std::abs(p - q);
    if (dist < best.d) best = {dist, p, q};
  };
  take(b, closest_on_segment(c, d, b));
  take(closest_on_segment(a, b, c), c);
  take(closest_on_segment(a, b, d), d);
  return best;
}

}  // namespace

MovingBodies start_moving_bodies(const ModelView& model, const FreeBodies& fb, const PeriodicCell* cell) {
  MovingBodies mb;
  mb.cell = cell;
  if (cell != nullptr) {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    for (int i = 1; i <= model.nelem; ++i) {
      x0 = std::min(x0, model.node(i).real());
      y0 = std::min(y0, model.node(i).imag());
    }
    mb.window = cplx(x0, y0);
  }
  for (const FreeBody& b : fb.list) {
    BodyState s;
    double length = 0.0;
    for (const int e : b.elements) {
      s.nodes.push_back(model.first_node(e));
      length += std::abs(model.end_of(e) - model.start_of(e));
    }
    std::sort(s.nodes.begin(), s.nodes.end());
    s.nodes.erase(std::unique(s.nodes.begin(), s.nodes.end()), s.nodes.end());
    for (const int node : s.nodes) s.shape.push_back(model.node(node) - b.centre);
    s.centre = b.centre;
    s.element_length = length / static_cast<double>(b.elements.size());
    mb.bodies.push_back(std::move(s));
  }
  double force = 0.0;
  for (const FreeBody& b : fb.list) force = std::max(force, std::hypot(b.fx, b.fy));
  mb.contact_force = 10.0 * force;
  return mb;
}

void place_bodies(const MovingBodies& mb, const ModelView& model) {
  for (const BodyState& s : mb.bodies) {
    const cplx turn = std::polar(1.0, s.angle);
    for (std::size_t i = 0; i < s.nodes.size(); ++i) set_pair(model.node_xy, s.nodes[i], s.centre + turn * s.shape[i]);
  }
}

void record_motions(MovingBodies& mb, std::span<const RigidMotion> motions, double visc) {
  for (std::size_t k = 0; k < mb.bodies.size(); ++k) {
    mb.bodies[k].before = mb.bodies[k].now;
    mb.bodies[k].now = motions[k];
  }
  if (mb.contact_force == 0.0) {
    double speed = 0.0;
    for (const RigidMotion& m : motions) speed = std::max(speed, std::hypot(m.u, m.v));
    mb.contact_force = 4.0 * pi * visc * speed;
  }
}

void advance_bodies(MovingBodies& mb, double h) {
  const bool first = mb.last_step == 0.0;
  const double r = first ? 0.0 : h / mb.last_step;
  const double a = first ? 1.0 : 1.0 + 0.5 * r, b = first ? 0.0 : -0.5 * r;
  for (BodyState& s : mb.bodies) {
    s.centre += h * (a * cplx(s.now.u, s.now.v) + b * cplx(s.before.u, s.before.v));
    s.angle += h * (a * s.now.omega + b * s.before.omega);
    if (mb.cell != nullptr) {
      const double m = std::floor((s.centre.real() - mb.window.real()) / mb.cell->lx);
      const double n = mb.cell->channel() ? 0.0 : std::floor((s.centre.imag() - mb.window.imag()) / mb.cell->ly);
      const cplx back(m * mb.cell->lx, n * mb.cell->ly);
      s.centre -= back;
      s.moved_back += back;
    }
  }
  mb.time += h;
  mb.last_step = h;
}

namespace {

// The lattice shifts a body meets the other contours across: 0 in the
// plane; in a periodic cell the cell's eight neighbours too (two along a
// channel), which hold every image within a contact range of the cell.
std::vector<cplx> contact_shifts(const MovingBodies& mb) {
  std::vector<cplx> shifts{cplx(0.0, 0.0)};
  if (mb.cell == nullptr) return shifts;
  const int ny = mb.cell->channel() ? 0 : 1;
  for (int a = -1; a <= 1; ++a)
    for (int b = -ny; b <= ny; ++b)
      if (a != 0 || b != 0) shifts.push_back(mb.cell->lattice(a, b));
  return shifts;
}

}  // namespace

std::vector<Approach> close_approaches(const ModelView& model, const Contours& contours, const FreeBodies& fb,
                                       const MovingBodies& mb) {
  std::vector<Approach> out;
  if (fb.empty()) return out;
  // The elements binned in square cells as large as the largest contact
  // reach plus the largest free body, so that a body meets only the nine
  // cells about its centre.
  double reach = 0.0, size = 0.0, longest = 0.0;
  for (std::size_t k = 0; k < fb.list.size(); ++k) {
    reach = std::max(reach, 2.0 * mb.bodies[k].element_length);
    for (const cplx& p : mb.bodies[k].shape) size = std::max(size, std::abs(p));
  }
  for (int e = 1; e <= model.nelem; ++e) longest = std::max(longest, std::abs(model.end_of(e) - model.start_of(e)));
  // A segment within the reach of a body has its midpoint within half its
  // length more.
  const double cell = std::max(reach + size + 0.5 * longest, 1e-300);
  const auto key = [cell](cplx z) {
    return bin_index(z.real(), cell) * 0x100000LL + bin_index(z.imag(), cell);
  };
  std::unordered_map<long long, std::vector<int>> bins;
  const std::vector<cplx> shifts = contact_shifts(mb);
  for (int e = 1; e <= model.nelem; ++e) bins[key(model.midpoint(e))].push_back(e);
  for (std::size_t k = 0; k < fb.list.size(); ++k) {
    const FreeBody& b = fb.list[k];
    const double g0 = 2.0 * mb.bodies[k].element_length;
    const int own = b.contour;
    std::unordered_map<int, Approach> nearest;   // per other contour
    for (const cplx shift : shifts) {
      const cplx centre = mb.bodies[k].centre + shift;
      const long long ci = bin_index(centre.real(), cell), cj = bin_index(centre.imag(), cell);
      for (long long di = -1; di <= 1; ++di)
        for (long long dj = -1; dj <= 1; ++dj) {
          const auto it = bins.find((ci + di) * 0x100000LL + cj + dj);
          if (it == bins.end()) continue;
          for (const int f : it->second) {
            // A rigid body keeps its distance to its own images.
            const int other = contours.contour_of[static_cast<std::size_t>(f - 1)];
            if (other == own) continue;
            for (const int e : b.elements) {
              const Closest c = segment_distance(model.start_of(e) + shift, model.end_of(e) + shift, model.start_of(f),
                                                 model.end_of(f));
              if (c.d >= g0) continue;
              const Approach here{static_cast<int>(k) + 1, other, c.d, c.p, c.q, e, shift};
              const auto [at, fresh] = nearest.try_emplace(other, here);
              if (!fresh && c.d < at->second.gap) at->second = here;
            }
          }
        }
    }
    std::vector<Approach> found;
    for (const auto& [other, a] : nearest) found.push_back(a);
    std::sort(found.begin(), found.end(), [](const Approach& x, const Approach& y) { return x.other_contour < y.other_contour; });
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

namespace {

// The body's surface normal at a point p of its element e, smoothed over
// the polygon: at a vertex the mean of its two elements' normals, along an
// element the blend of its two vertices' by the distance from them. On a
// polygon whose vertices lie on a circle it points at the centre from every
// point, so that a contact force along it turns a circle no more than a
// frictionless contact turns a smooth one; on an ellipse it follows the
// curve's normal. The elements' normals point into the body (out of the
// fluid), as does the result.
cplx smooth_normal(const ModelView& model, const FreeBody& b, int e, cplx p) {
  cplx before = model.normal(e), after = model.normal(e);
  for (const int f : b.elements) {
    if (model.second_node(f) == model.first_node(e)) before = model.normal(f);
    if (model.first_node(f) == model.second_node(e)) after = model.normal(f);
  }
  const cplx a = model.start_of(e), ab = model.end_of(e) - a;
  const double t = std::clamp(((p - a) * std::conj(ab)).real() / std::norm(ab), 0.0, 1.0);
  const auto unit = [](cplx v) { return std::abs(v) > 0.0 ? v / std::abs(v) : v; };
  const cplx at_start = unit(before + model.normal(e)), at_end = unit(model.normal(e) + after);
  return unit((1.0 - t) * at_start + t * at_end);
}

}  // namespace

void apply_contact_forces(const ModelView& model, const MovingBodies& mb, std::span<const Approach> approaches,
                          const FreeBodies& records, FreeBodies& fb) {
  for (std::size_t k = 0; k < fb.list.size(); ++k) {
    fb.list[k].fx = records.list[k].fx;
    fb.list[k].fy = records.list[k].fy;
    fb.list[k].torque = records.list[k].torque;
  }
  for (const Approach& a : approaches) {
    const std::size_t k = static_cast<std::size_t>(a.body - 1);
    const double g0 = 2.0 * mb.bodies[k].element_length;
    const cplx away = a.gap > 0.0 ? (a.on_body - a.on_other) / a.gap : cplx(0.0, 0.0);
    const double s = 1.0 - a.gap / g0;
    const double magnitude = mb.contact_force * s * s;
    const cplx force = magnitude * away;
    // The push between the closest points moves the body; its turn is that
    // of the push along the body's own smooth normal (see smooth_normal).
    const cplx lever = a.on_body - (mb.bodies[k].centre + a.shift);
    const cplx turn = magnitude * smooth_normal(model, fb.list[k], a.element, a.on_body - a.shift);
    fb.list[k].fx += force.real();
    fb.list[k].fy += force.imag();
    fb.list[k].torque += lever.real() * turn.imag() - lever.imag() * turn.real();
  }
}

double safe_step(const MovingBodies& mb, std::span<const Approach> approaches, const FreeBodies& fb, double h) {
  double step = h;
  for (const Approach& a : approaches) {
    const BodyState& s = mb.bodies[static_cast<std::size_t>(a.body - 1)];
    const cplx lever = a.on_body - (s.centre + a.shift);
    const cplx v = cplx(s.now.u, s.now.v) + s.now.omega * cplx(-lever.imag(), lever.real());
    // The other contour's own speed when it is a free body.
    cplx w(0.0, 0.0);
    const int other = fb.body_of_contour[static_cast<std::size_t>(a.other_contour - 1)];
    if (other > 0) {
      const BodyState& o = mb.bodies[static_cast<std::size_t>(other - 1)];
      const cplx lo = a.on_other - o.centre;
      w = cplx(o.now.u, o.now.v) + o.now.omega * cplx(-lo.imag(), lo.real());
    }
    const cplx towards = a.gap > 0.0 ? (a.on_other - a.on_body) / a.gap : cplx(0.0, 0.0);
    const double closing = ((v - w) * std::conj(towards)).real();
    if (closing > 0.0) step = std::min(step, 0.25 * a.gap / closing);
  }
  return std::max(step, 1e-3 * h);
}

const Approach* touching(const MovingBodies& mb, std::span<const Approach> approaches) {
  for (const Approach& a : approaches)
    if (a.gap < 0.25 * mb.bodies[static_cast<std::size_t>(a.body - 1)].element_length) return &a;
  return nullptr;
}

std::string trajectory_header() { return "step,time,contour,cx,cy,angle,u,v,omega"; }

std::vector<TrajectoryRow> trajectory_rows(int step, const MovingBodies& mb, const FreeBodies& fb) {
  std::vector<TrajectoryRow> rows;
  for (std::size_t k = 0; k < mb.bodies.size(); ++k) {
    const BodyState& s = mb.bodies[k];
    const cplx path = s.centre + s.moved_back;
    rows.push_back({step, mb.time, fb.list[k].contour, path.real(), path.imag(), s.angle, s.now.u, s.now.v,
                    s.now.omega});
  }
  return rows;
}

std::string trajectory_lines(std::span<const TrajectoryRow> rows) {
  std::string t;
  for (const TrajectoryRow& r : rows) {
    t += std::to_string(r.step) + "," + shortest_number(r.time) + "," + std::to_string(r.contour);
    for (const double v : {r.cx, r.cy, r.angle, r.u, r.v, r.omega}) {
      t += ',';
      t += shortest_number(v);
    }
    t += '\n';
  }
  return t;
}

}  // namespace orm
