/*
 * Examines a model before it is solved and returns what it finds as text: at most one error, and a
 * list of warnings. Each message function returns an empty string when it has nothing to report,
 * and check_model uses that to decide what to keep. The contours are found first, then the rows
 * and the nesting built on them, because the crossing, orientation and field point tests all draw
 * on these. Most messages describe the first case in full and give only a count of the others, so
 * one mistake repeated over many elements stays one message.
 */
#include "model/model_checks.hpp"

#include <algorithm>
#include <cmath>

#include "base/shortest_number.hpp"
#include "model/fluid_side.hpp"
#include "model/recovery.hpp"

namespace orm {

namespace {

std::string head(std::string_view source) {
  std::string h(" ");
  h += source;
  h += ": ";
  return h;
}

std::string warning_head(std::string_view source) { return head(source) + "warning: "; }

std::string contour_text(const Contours& c, int k) {
  return "contour " + std::to_string(k) + " (" + element_runs_text(c.elements_of(k)) + ")";
}

std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Joins numbers as in a sentence: {3} gives "3", {3, 7} gives "3 and 7", {3, 7, 9} gives "3, 7 and
// 9".
std::string and_list(const std::vector<int>& v) {
  std::string t;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) t += i + 1 == v.size() ? " and " : ", ";
    t += std::to_string(v[i]);
  }
  return t;
}

// How a node breaks its contour: the elements of the contour that end and
// start at it.
std::string node_fault_text(const ModelView& m, const Contours& c, int k, int node) {
  // Only elements of contour k are listed. A node where elements 4 and 9 end and none starts reads
  // "node 5 ends elements 4 and 9 and starts no element".
  std::vector<int> ending, starting;
  for (const int e : c.elements_of(k)) {
    if (m.second_node(e) == node) ending.push_back(e);
    if (m.first_node(e) == node) starting.push_back(e);
  }
  const auto elements = [](const std::vector<int>& v) {
    if (v.empty()) return std::string("no element");
    return std::string(v.size() == 1 ? "element " : "elements ") + and_list(v);
  };
  return "node " + std::to_string(node) + " ends " + elements(ending) + " and starts " + elements(starting);
}

std::string orientation_error(const Contours& c, const OrientationFault& f, std::string_view source) {
  // Without a fault the contour numbers are still 0, so this return must come before they are
  // turned into text.
  if (f.kind == OrientationFault::none) return {};
  std::string t = head(source);
  const std::string inner = contour_text(c, f.contour), outer = contour_text(c, f.container);
  switch (f.kind) {
    case OrientationFault::body_counter_clockwise:
      t += inner + " lies inside " + outer +
           " and runs counter-clockwise like it; a body in the fluid must run clockwise (the fluid lies to the "
           "left of every element, whose normal points to its right, out of the fluid): swap the two node "
           "numbers of each of its elements";
      break;
    case OrientationFault::inside_body:
      t += inner + " lies inside " + outer +
           ", which runs clockwise and so bounds a body (the fluid outside it); if contour " +
           std::to_string(f.container) +
           " is the outer boundary of the fluid it must run counter-clockwise (swap the two node numbers of each "
           "of its elements) and every body inside it clockwise; a contour inside a body must be removed";
      break;
    case OrientationFault::body_outside_fluid:
      t += inner + " runs clockwise (a body, the fluid outside it) but lies outside " + outer +
           ", which runs counter-clockwise (the fluid inside it); move the body inside the outer boundary, or "
           "swap the two node numbers of each of its elements if it bounds a fluid region of its own";
      break;
    // Already handled by the return at the top; listed so that the switch covers every kind.
    case OrientationFault::none:
      return {};
  }
  // The fault described above is not part of f.more, so the count needs no subtraction here,
  // unlike the pairs in crossing_error.
  if (f.more > 0) t += " (" + plural(f.more, "further contour has", "further contours have") + " a fault of this kind)";
  return t;
}

// Contours that cross or touch: named with the two elements, where they
// meet, and how many more pairs do.
std::string crossing_error(const Contours& c, const ContourCrossing& x, std::string_view source) {
  // With no pairs e and f are 0, and the lookups below would index at -1.
  if (x.pairs == 0) return {};
  // The contours are named lower number first but the elements in the order e, f, so the first
  // element named need not lie on the first contour named.
  const int k = c.contour_of[x.e - 1], j = c.contour_of[x.f - 1];
  std::string t = head(source) + contour_text(c, std::min(k, j)) + " and " + contour_text(c, std::max(k, j)) +
                  " cross or touch: element " + std::to_string(x.e) + " meets element " + std::to_string(x.f) +
                  " at (" + shortest_number(x.at.real()) + ", " + shortest_number(x.at.imag()) +
                  "); contours must keep clear of each other (a body inside the fluid, the outer boundary around "
                  "them): move or shrink one of them";
  // pairs includes the one already described, hence the subtraction: 3 pairs give "2 further pairs
  // of elements meet".
  if (x.pairs > 1) t += " (" + plural(x.pairs - 1, "further pair of elements meets", "further pairs of elements meet") + ")";
  return t;
}

std::string field_point_warning(const std::vector<std::uint8_t>& inside, std::span<const double> field_xy,
                                std::string_view source) {
  const long long outside = std::count(inside.begin(), inside.end(), 0);
  if (outside == 0) return {};
  // The count above is not zero, so the search always finds a point. Flags {1, 1, 0} give index 2
  // and so field point 3.
  const int j = static_cast<int>(std::find(inside.begin(), inside.end(), 0) - inside.begin()) + 1;
  return warning_head(source) + plural(outside, "field point lies", "field points lie") +
         " outside the fluid (inside a body or outside the outer boundary), the first is field point " +
         std::to_string(j) + " at (" + shortest_number(x_of(field_xy, j)) + ", " + shortest_number(y_of(field_xy, j)) +
         "): the velocity computed there is not a velocity of the flow; move such points into the fluid (they "
         "have inside_fluid = 0 in output_model_field.vtu)";
}

double element_length(const ModelView& m, int e) {
  const cplx d = m.start_of(e) - m.end_of(e);
  // hypot avoids squaring the differences directly: 1e-170 squared lies below the double range and
  // would turn a real length into zero.
  return std::hypot(d.real(), d.imag());
}

}  // namespace

double median_element_length(const ModelView& m) {
  if (m.nelem < 1) return 0.0;
  std::vector<double> len(static_cast<std::size_t>(m.nelem));
  for (int e = 1; e <= m.nelem; ++e) len[e - 1] = element_length(m, e);
  // Takes the lower of the two middle values when the number is even: 4 lengths give index 1, the
  // second smallest. The median is therefore the length of an actual element, never an average.
  const auto mid = len.begin() + (len.size() - 1) / 2;
  // Puts only the middle value in its place, which is cheaper than a full sort; the order of len
  // is lost, so it no longer matches the element numbers.
  std::nth_element(len.begin(), mid, len.end());
  return *mid;
}

std::string type_code_warning(const ModelView& m, std::string_view source) {
  long long count = 0;
  int first = 0;
  for (int e = 1; e <= m.nelem; ++e) {
    const double tx = m.type_x(e), ty = m.type_y(e);
    // The comparison is exact, so a code such as 1.5 is counted, and so is NaN, which equals
    // nothing. An element with two odd codes counts once.
    if ((tx == 1.0 || tx == 2.0) && (ty == 1.0 || ty == 2.0)) continue;
    // The count is still 0 only at the first hit, so `first` keeps the lowest element number.
    if (count++ == 0) first = e;
  }
  if (count == 0) return {};
  return warning_head(source) + plural(count, "element has", "elements have") +
         " a type code other than 1 (velocity prescribed) or 2 (traction prescribed), the first is element " +
         std::to_string(first) + " (type x " + shortest_number(m.type_x(first)) + ", type y " +
         shortest_number(m.type_y(first)) +
         "): any code but 1 prescribes the traction; write 1 or 2 (a decimal comma, as in 1,0, reads as two "
         "values)";
}

std::string open_contour_warning(const ModelView& m, const Contours& c, std::string_view source) {
  // `first` is the lowest numbered open contour; it stays valid only while open is above 0, hence
  // the return before it is used.
  int first = 0;
  long long open = 0;
  for (int k = 1; k <= c.count(); ++k)
    if (!c.list[k - 1].closed && open++ == 0) first = k;
  if (open == 0) return {};
  // The first node of the contour, in element order, that does not end
  // exactly one element and start exactly one.
  std::vector<int> starts(static_cast<std::size_t>(m.nelem) + 1, 0), ends(starts.size(), 0);
  // Counts over the whole model, indexed by node number, so the nodes must lie within 1..nelem.
  for (int e = 1; e <= m.nelem; ++e) {
    ++starts[m.first_node(e)];
    ++ends[m.second_node(e)];
  }
  // 0 means none found yet, and the first hit is kept. In an open chain 1 -> 2 -> 3 node 1 starts
  // one element but ends none, so it is the one reported.
  int node = 0;
  for (const int e : c.elements_of(first)) {
    for (const int v : {m.first_node(e), m.second_node(e)})
      if (node == 0 && (starts[v] != 1 || ends[v] != 1)) node = v;
  }
  std::string t = warning_head(source) + contour_text(c, first) + " is not closed: " +
                  node_fault_text(m, c, first, node) +
                  "; a boundary must be a closed chain of elements, each starting at the node where the one "
                  "before it ends (check the node numbers of these elements)";
  if (open > 1) t += " (" + plural(open - 1, "further contour is", "further contours are") + " not closed)";
  return t;
}

std::string body_range_warning(const Contours& c, int nelem, std::string_view source) {
  // Models laid out for the report's force have their outer boundary of
  // exactly 600 elements; any other numbering (an imported model, a small
  // one) is no mistake, and the console names output_bodies.csv for it.
  if (nelem < first_body_element) return {};
  // One contour of exactly first_body_element - 1 elements, wherever it stands in the list, is
  // taken as the sign of such a layout.
  bool laid_out = false;
  for (const Contour& k : c.list) laid_out = laid_out || k.elements == first_body_element - 1;
  if (!laid_out) return {};
  for (int k = 1; k <= c.count(); ++k) {
    const std::span<const int> el = c.elements_of(k);
    const long long in_body = std::count_if(el.begin(), el.end(), [](int e) { return e >= first_body_element; });
    // A contour wholly inside or wholly outside the summed range is fine; only a split one is
    // reported. With 601 as the first body element, a contour of elements 590-610 has 10 of its 21
    // among them. The first split contour ends the search.
    if (in_body == 0 || in_body == static_cast<long long>(el.size())) continue;
    return warning_head(source) + "the report's total force sums elements " + std::to_string(first_body_element) +
           "-" + std::to_string(nelem) + ", which are not whole contours: " + contour_text(c, k) + " has " +
           std::to_string(in_body) + " of its " + std::to_string(el.size()) +
           " elements among them; the force on every contour is in output_bodies.csv (for the report's force, "
           "write the outer boundary of " +
           std::to_string(first_body_element - 1) + " elements first)";
  }
  return {};
}

std::string few_elements_warning(const Contours& c, std::string_view source) {
  // Only closed contours are counted; open ones get their own warning from open_contour_warning.
  int first = 0;
  long long few = 0;
  for (int k = 1; k <= c.count(); ++k)
    if (c.list[k - 1].closed && c.list[k - 1].elements < few_contour_elements && few++ == 0) first = k;
  if (few == 0) return {};
  std::string t = warning_head(source) + contour_text(c, first) + " is a closed contour of only " +
                  plural(c.list[first - 1].elements, "element", "elements") +
                  ": the force and torque on it are resolved coarsely (a cylinder of 4 elements in a circle: 22 % "
                  "off, of 8: 3 %, 16: 0.6 %, 32: 0.1 %); give every closed contour at least " +
                  std::to_string(few_contour_elements) + " elements, 24 or more for a force within a percent";
  if (few > 1)
    t += " (" + plural(few - 1, "further contour has", "further contours have") + " fewer than " +
         std::to_string(few_contour_elements) + ")";
  return t;
}

std::string beta_warning(const ModelView& m, double beta, std::string_view source) {
  const double h = median_element_length(m);
  // Written as a negated comparison so that a NaN beta gives no warning. With a median length of
  // 0.02 the limit is 0.2: beta 0.5 is reported as 25 times the length, with 0.002 recommended.
  if (!(beta > 10.0 * h)) return {};
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.3g", beta / h);
  return warning_head(source) + "beta = " + shortest_number(beta) + " is " + ratio +
         " times the median element length " + shortest_number(h) +
         ": the traction equation then dominates and the results converge only at first order in the element "
         "size; beta = 0.1 x the typical element length (here " + shortest_number(0.1 * h) + ") is recommended";
}

ModelCheck check_model(const ModelView& model, std::span<const double> field_xy, double beta,
                       std::string_view source) {
  ModelCheck check;
  check.contours = find_contours(model);
  // c and nesting refer to members of check, so these must not be replaced while the tests below
  // run.
  const Contours& c = check.contours;
  // The rows are built once and shared by the nesting, the crossing search and the field point
  // test.
  const CrossingRows rows = crossing_rows(model, c);
  check.nesting = contour_nesting(rows, model, c);
  const Nesting& nesting = check.nesting;
  // Crossing contours first: their nesting, and so any fault of orientation, means nothing.
  check.error = crossing_error(c, contour_crossing(rows, model, c), source);
  // Orientation is judged only when no contours cross, so the error holds a single cause.
  if (check.error.empty()) check.error = orientation_error(c, orientation_fault(c, nesting), source);
  // Filled even when an error is set. If contours cross, the winding number used here comes from a
  // nesting that means nothing, so the flags should be read only when error is empty.
  check.inside_fluid = field_points_in_fluid(rows, model, c, fluid_winding(c, nesting), field_xy);
  // The texts are built in the order written, which is also the order of the warnings in the
  // result. field_point_warning reads inside_fluid, so the flags must be filled before this loop.
  // w is a copy because the elements of the braced list are const and could not be moved from.
  for (std::string w : {type_code_warning(model, source), open_contour_warning(model, c, source),
                        few_elements_warning(c, source), body_range_warning(c, model.nelem, source),
                        field_point_warning(check.inside_fluid, field_xy, source), beta_warning(model, beta, source)})
    if (!w.empty()) check.warnings.push_back(std::move(w));
  return check;
}

}  // namespace orm
