/*
 * Turns the records of free bodies into a checked list with a map from contour to body, and tests
 * whether a steady flow can exist under their external forces. Each record leads from its element
 * to a contour, which must pass all the tests before a body is added. The force check works on
 * that finished list, and in a periodic cell it first asks whether velocities are prescribed
 * anywhere else. A fault ends the run with a message, so later steps can rely on the earlier ones.
 */
#include "model/free_bodies.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/constants.hpp"
#include "base/fatal.hpp"
#include "base/shortest_number.hpp"

namespace orm {

namespace {

// Records made from arrays (the Python module) have no line: line 0.
[[noreturn]] void stop_at(std::string_view source, long long line, const std::string& text) {
  fatal_stop(" " + std::string(source) + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + text);
}

std::string contour_text(const Contours& c, int k) {
  return "contour " + std::to_string(k) + " (" + element_runs_text(c.elements_of(k)) + ")";
}

}  // namespace

FreeBodies check_free_bodies(const ModelView& model, const Contours& contours,
                             std::span<const FreeBodyRecord> records, double alpha, std::string_view source) {
  FreeBodies fb;
  fb.body_of_contour.assign(static_cast<std::size_t>(contours.count()), 0);
  // Holds the record number that claimed each contour, so that a second record for the same
  // contour can name the first.
  std::vector<std::size_t> record_of_contour(static_cast<std::size_t>(contours.count()), 0);   // from 1, 0: none
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FreeBodyRecord& r = records[i];
    const std::string which = "free body " + std::to_string(i + 1);
    // This must come before the lookup below, which uses the element number as an index.
    if (r.element < 1 || r.element > model.nelem)
      stop_at(source, r.line, which + " names element " + std::to_string(r.element) + ", outside 1.." +
                                  std::to_string(model.nelem) + "; give any element of the body's contour");
    // Contours are numbered from 1, while contour_of and list are indexed from 0, hence the shifts
    // by one.
    const int k = contours.contour_of[static_cast<std::size_t>(r.element - 1)];
    const Contour& c = contours.list[static_cast<std::size_t>(k - 1)];
    if (!c.closed)
      stop_at(source, r.line, which + ": element " + std::to_string(r.element) + " lies on " + contour_text(contours, k) +
                                  ", which is not closed; a free body is a closed chain of elements");
    // Any orientation value other than -1 is refused, not just the counter-clockwise one.
    if (orientation(c) != -1)
      stop_at(source, r.line, which + ": " + contour_text(contours, k) +
                                  " does not bound a body (a free body runs clockwise, the fluid outside it); name an "
                                  "element of a body");
    // The record names a single element, but the whole contour moves with it, so every element of
    // the contour is tested. The codes are compared exactly, and one direction with another code
    // is enough to refuse the body.
    for (const int e : contours.elements_of(k))
      if (model.type_x(e) != 1.0 || model.type_y(e) != 1.0)
        stop_at(source, r.line, which + ": element " + std::to_string(e) + " of " + contour_text(contours, k) +
                                    " has type codes " + shortest_number(model.type_x(e)) + " " +
                                    shortest_number(model.type_y(e)) +
                                    "; a free body moves rigidly, so its velocity is prescribed in both directions "
                                    "(type 1 1, the values its slip velocity, 0 for a passive body)");
    for (const int e : contours.elements_of(k))
      if (model.in_frame(e))
        stop_at(source, r.line, which + ": element " + std::to_string(e) + " of " + contour_text(contours, k) +
                                    " is in a Normal-tangential range; a free body's slip velocity is given in x "
                                    "and y: leave its elements out of the ranges");
    // j counts records from 1, so the earlier record is records[j - 1]. If it has no line, the
    // message falls back to its number, as in "also free body 2".
    if (const std::size_t j = record_of_contour[static_cast<std::size_t>(k - 1)]; j != 0) {
      const long long line = records[j - 1].line;
      stop_at(source, r.line, which + " names " + contour_text(contours, k) + " again (also " +
                                  (line > 0 ? "on line " + std::to_string(line) : "free body " + std::to_string(j)) +
                                  "); give one record per free body");
    }
    record_of_contour[static_cast<std::size_t>(k - 1)] = i + 1;
    FreeBody b;
    b.contour = k;
    const std::span<const int> members = contours.elements_of(k);
    b.elements.assign(members.begin(), members.end());
    b.fx = r.fx;
    b.fy = r.fy;
    b.torque = r.torque;
    b.centre = cplx(c.cx, c.cy);
    // For a circle this gives its radius: a length of 2 pi R divided by 2 pi is R.
    b.radius = c.length / two_pi;
    fb.list.push_back(b);
    // The body is already in the list, so count() is its number from 1: the first record stores 1,
    // and 0 stays the mark of a fixed contour.
    fb.body_of_contour[static_cast<std::size_t>(k - 1)] = fb.count();
  }
  // Without free bodies alpha is not looked at, and the map holds 0 for every contour.
  if (fb.empty()) return fb;
  if (!(alpha != 0.0))
    fatal_stop(" " + std::string(source) + ": free bodies need alpha > 0: their velocity enters the velocity "
               "equation only; give alpha 1");
  return fb;
}

bool only_free_bodies_hold_velocities(const ModelView& model, std::span<const FreeBody> bodies) {
  // Indexed directly by element number, so slot 0 stays unused.
  std::vector<char> free(static_cast<std::size_t>(model.nelem) + 1, 0);
  for (const FreeBody& b : bodies)
    for (const int e : b.elements) free[static_cast<std::size_t>(e)] = 1;
  // One direction with code 1 on an element outside the bodies is enough for false. With no such
  // element the result is true, even if there are no bodies.
  for (int e = 1; e <= model.nelem; ++e)
    if (!free[static_cast<std::size_t>(e)] && (model.type_x(e) == 1.0 || model.type_y(e) == 1.0)) return false;
  return true;
}

void check_net_external_force(const ModelView& model, const FreeBodies& fb, const Contours& contours,
                              const Nesting& nesting, const PeriodicCell* cell, std::string_view source) {
  if (fb.empty()) return;
  // size adds up the magnitudes of the force components and sets the scale for rounding. Forces
  // (1, 0) and (-1, 0) give a sum of 0 and size 2, so a remainder up to 2e-12 still counts as
  // zero. If all forces are zero, 0 > 0 is false and the check passes.
  double sx = 0.0, sy = 0.0, size = 0.0;
  for (const FreeBody& b : fb.list) {
    sx += b.fx;
    sy += b.fy;
    size += std::abs(b.fx) + std::abs(b.fy);
  }
  if (cell == nullptr) {
    if (fluid_winding(contours, nesting) == 0 && std::hypot(sx, sy) > 1e-12 * size)
      fatal_stop(" " + std::string(source) + ": the free bodies carry a net external force (" + shortest_number(sx) +
                 ", " + shortest_number(sy) + ") in an unbounded fluid (no outer boundary): in two dimensions a net "
                 "force on the fluid has no steady Stokes flow (Stokes' paradox); enclose the fluid in an outer "
                 "boundary, or give forces that add up to zero");
    // With an outer boundary that runs counter-clockwise the winding is 1, and any net force is
    // accepted, since the boundary can take it up.
    return;
  }
  // A doubly periodic cell whose velocities are all the free bodies': the
  // fluid's force on the bodies, -G A, is minus their external forces.
  if (cell->channel() || !only_free_bodies_hold_velocities(model, fb.list)) return;
  // The gradient that balances the bodies: a net force (2, 0) in a cell of area 4 needs (0.5, 0).
  const double gx = sx / cell->area(), gy = sy / cell->area();
  // The tolerance is relative to the largest component of either gradient, so it does not depend
  // on the units. When both gradients are zero the scale is 0 and the strict comparison below
  // passes.
  const double scale = std::max({std::abs(gx), std::abs(gy), std::abs(cell->gx), std::abs(cell->gy)});
  if (std::hypot(cell->gx - gx, cell->gy - gy) > 1e-12 * scale)
  {
    // Appended piece by piece: GCC 12 misreads a chain of temporaries as an overlapping copy.
    std::string m(" ");
    m.append(source);
    if (cell->line > 0) m.append(", line ").append(std::to_string(cell->line));
    m.append(": the periodic cell holds free bodies and no fixed ones, so only the mean pressure gradient can "
             "balance the bodies' external forces (")
        .append(shortest_number(sx)).append(", ").append(shortest_number(sy))
        .append("): give the gradient (gx, gy) = their sum over the cell's area, (")
        .append(shortest_number(gx)).append(", ").append(shortest_number(gy)).append(")");
    fatal_stop(m);
  }
}

}  // namespace orm
