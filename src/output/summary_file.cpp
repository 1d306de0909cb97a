/*
 * Builds the run summary as one JSON text. summary_json opens the outer object and adds its
 * members in a fixed order; the sections come from helpers that each return a finished object or
 * array, which JsonObject::raw inserts as it stands. Strings taken from the run pass through
 * json_string and reals through json_number, which keep the result valid JSON whatever bytes or
 * non-finite values come in. Indentation is handed down as a number: 0 for the outer object, 2 for
 * its sections, 4 for the phases inside "run".
 */
#include "output/summary_file.hpp"

#include <algorithm>
#include <cmath>

#include "base/shortest_number.hpp"
#include "model/recovery.hpp"

namespace orm {

namespace {

constexpr const char* program_version = "1.0.1";

// Length of the valid UTF-8 sequence at s[i] (0 when the byte starts none).
std::size_t utf8_sequence(const std::string& s, std::size_t i) {
  // Reading past the end gives 0, which is no continuation byte, so a sequence cut off by the end
  // of the string counts as invalid.
  const auto byte = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned c = byte(i);
  // The default range is that of any continuation byte. Some lead bytes narrow it for the second
  // byte, to shut out overlong forms, surrogates and values above U+10FFFF.
  const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return byte(k) >= lo && byte(k) <= hi;
  };
  // The lead bytes C0 and C1 are left out because they could only start overlong forms of ASCII.
  // The bytes C3 A9 give 2, C3 followed by a letter gives 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  // A second byte below A0 would encode a value that fits in two bytes.
  if (c == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
  if (c == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;   // no surrogates
  if (c == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  // A second byte above 8F would lie beyond U+10FFFF, the last code point.
  if (c == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

std::string escaped_byte(unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  return std::string("\\u00") + hex[c >> 4] + hex[c & 15];
}

std::string rtrim(const std::string& s) {
  // Only blanks are cut, not tabs or line ends; a string of blanks alone becomes empty.
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// A JSON object written member by member, one per line at `indent`.
class JsonObject {
 public:
  // Keeps a reference to the string, which must outlive the object, and writes the opening brace
  // at once. No destructor writes the closing one, so close() must be called after the last member
  // and before the text is used.
  explicit JsonObject(std::string& out, int indent) : out_(out), indent_(indent) { out_ += "{"; }
  // The value goes in unescaped and must already be complete JSON; the other member functions
  // convert theirs and end here. The comma is written before each member except the first, so none
  // trails. Repeated keys are not detected.
  JsonObject& raw(const char* key, const std::string& value) {
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    out_ += std::string(indent_ + 2, ' ') + json_string(key) + ": " + value;
    return *this;
  }
  JsonObject& number(const char* key, double v) { return raw(key, json_number(v)); }
  JsonObject& integer(const char* key, long long v) { return raw(key, std::to_string(v)); }
  JsonObject& text(const char* key, const std::string& v) { return raw(key, json_string(v)); }
  JsonObject& flag(const char* key, bool v) { return raw(key, v ? "true" : "false"); }
  void close() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(indent_), ' ');
    out_ += '}';
  }

 private:
  std::string& out_;
  int indent_;
  bool first_ = true;
};

const char* orientation_name(const Contour& c) {
  const int o = orientation(c);
  return o > 0 ? "counter-clockwise" : o < 0 ? "clockwise" : "none";
}

// One contour per line, so the table stays readable.
std::string contour_json(int k, const Contour& c, const ContourLoad& f, const ContourMotion* motion) {
  // The area is written without its sign; the direction is given as a word under "orientation".
  std::string t = "{\"contour\": " + std::to_string(k) + ", \"first_element\": " + std::to_string(c.first_element) +
                  ", \"elements\": " + std::to_string(c.elements) + ", \"closed\": " + (c.closed ? "true" : "false") +
                  ", \"orientation\": \"" + orientation_name(c) + "\", \"area\": " + json_number(std::fabs(c.signed_area));
  const std::pair<const char*, double> values[] = {{"fx", f.fx}, {"fy", f.fy}, {"torque", f.torque},
                                                   {"cx", c.cx}, {"cy", c.cy}, {"length", c.length}};
  for (const auto& [key, v] : values) t += std::string(", \"") + key + "\": " + json_number(v);
  // The four motion members appear only when a motion is given, so a reader must not count on
  // them.
  if (motion != nullptr) {
    t += std::string(", \"free\": ") + (motion->free ? "true" : "false");
    const std::pair<const char*, double> m[] = {{"u", motion->u}, {"v", motion->v}, {"omega", motion->omega}};
    for (const auto& [key, v] : m) t += std::string(", \"") + key + "\": " + json_number(v);
  }
  return t + "}";
}

template <class Items, class Item>
std::string json_array(const Items& items, int indent, const Item& item) {
  // The items supply only their number; the function gets the index and returns the finished JSON
  // text of that entry. An empty list stays on one line as [].
  if (items.empty()) return "[]";
  std::string t = "[";
  for (std::size_t i = 0; i < items.size(); ++i)
    t += (i == 0 ? "\n" : ",\n") + std::string(indent + 2, ' ') + item(i);
  return t + "\n" + std::string(indent, ' ') + "]";
}

std::string sizes_json(const RunSummary& s) {
  std::string t;
  JsonObject o(t, 2);
  // Each element has two unknowns; 2LL makes the product a long long, so it cannot overflow an int
  // for large models.
  o.integer("elements", s.nelem).integer("unknowns", 2LL * s.nelem).integer("field_points", s.nfield);
  o.integer("contours", static_cast<long long>(s.contours.size()));
  o.integer("tree_levels", s.tree_levels).integer("tree_leaves", s.tree_leaves).integer("tree_cells", s.tree_cells);
  o.integer("ncellmx", s.ncellmx).integer("nleafmx", s.nleafmx).integer("nwksz", s.nwksz);
  o.close();
  return t;
}

std::string solver_json(const RunSummary& s) {
  std::string t;
  JsonObject o(t, 2);
  o.text("preconditioner", s.preconditioner).integer("iterations", s.iterations);
  o.number("final_residual", s.final_residual).number("tolerance", s.tolerance);
  // Convergence is read from the error indicator alone, not by comparing the residual with the
  // tolerance.
  o.integer("error_indicator", s.error_indicator).flag("converged", s.error_indicator == 0);
  o.close();
  return t;
}

std::string force_json(const RunSummary& s) {
  std::string t;
  JsonObject o(t, 2);
  o.integer("first_element", first_body_element).integer("last_element", s.nelem);
  o.number("fx", s.force_x).number("fy", s.force_y);
  o.close();
  return t;
}

std::string field_json(const RunSummary& s) {
  std::string t;
  JsonObject o(t, 2);
  o.integer("points", s.nfield).integer("outside_fluid", s.field_points_outside_fluid);
  o.text("evaluation", s.field_evaluation);
  o.number("pressure_min", s.pressure_min).number("pressure_max", s.pressure_max).number("speed_max", s.speed_max);
  o.close();
  return t;
}

std::string memory_json(const RunSummary& s) {
  std::string t;
  JsonObject o(t, 2);
  o.integer("work_block_bytes", static_cast<long long>(s.work_block_bytes));
  o.integer("operator_plan_bytes", static_cast<long long>(s.operator_plan_bytes));
  o.integer("preconditioner_bytes", static_cast<long long>(s.preconditioner_bytes));
  o.integer("model_records_bytes", static_cast<long long>(s.model_records_bytes));
  o.integer("contour_bytes", static_cast<long long>(s.contour_bytes));
  o.integer("field_point_bytes", static_cast<long long>(s.field_point_bytes));
  o.close();
  return t;
}

std::string run_json(const RunSummary& s) {
  std::string t;
  JsonObject o(t, 2);
  o.integer("threads", s.threads).number("cpu_seconds", s.cpu_seconds).number("wall_seconds", s.wall_seconds);
  o.integer("peak_memory_bytes", static_cast<long long>(s.peak_memory_bytes));
  // Each phase is one line, indented below the "run" section, which itself sits at 2.
  o.raw("phases", json_array(s.phases, 4, [&](std::size_t i) {
    const PhaseTime& p = s.phases[i];
    return "{\"name\": " + json_string(p.name) + ", \"start\": " + json_number(p.start_seconds) +
           ", \"seconds\": " + json_number(p.seconds) + "}";
  }));
  o.close();
  return t;
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string t = "\"";
  // The index advances inside the branches, by one byte or by a whole UTF-8 sequence. ASCII is
  // dealt with first because utf8_sequence returns 0 for it.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      t += '\\';
      t += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      // JSON forbids raw control characters in strings. DEL would be allowed but is escaped as
      // well.
      t += escaped_byte(c);
      ++i;
    } else if (c < 0x80) {
      t += static_cast<char>(c);
      ++i;
    } else if (const std::size_t len = utf8_sequence(text, i); len > 0) {
      t.append(text, i, len);
      i += len;
    } else {
      t += escaped_byte(c);   // not UTF-8: the byte read as Latin-1
      ++i;
    }
  }
  return t + "\"";
}

// JSON has no notation for NaN or infinity, so readers must accept null for any real.
std::string json_number(double value) { return std::isfinite(value) ? shortest_number(value) : "null"; }

std::string summary_json(const RunSummary& s) {
  std::string t;
  JsonObject o(t, 0);
  o.text("program", "ormavel").text("version", program_version);
  o.text("title", rtrim(s.title));
  o.raw("sizes", sizes_json(s));
  o.raw("solver", solver_json(s));
  o.raw("force", force_json(s));
  o.raw("contours", json_array(s.contours, 2, [&](std::size_t i) {
    // The loads and motions may be shorter than the contours: a contour without a load gets a
    // default one, and one without a motion omits the motion members.
    return contour_json(static_cast<int>(i) + 1, s.contours[i], i < s.loads.size() ? s.loads[i] : ContourLoad{},
                        i < s.motions.size() ? &s.motions[i] : nullptr);
  }));
  if (s.steps > 0) {
    // This t hides the outer one. The section is completed here first, then raw copies it into the
    // document, to which o still refers.
    std::string t;
    JsonObject steps(t, 2);
    steps.integer("steps", s.steps).integer("solves", s.step_solves).integer("iterations", s.step_iterations);
    steps.number("end_time", s.end_time);
    steps.close();
    o.raw("time_steps", t);
  }
  if (s.periodic.on) {
    // Appended piece by piece: GCC 12 misreads a chain of temporaries as an overlapping copy.
    const auto pair_text = [](double a, double b) {
      std::string p("[");
      p.append(json_number(a)).append(", ").append(json_number(b)).append("]");
      return p;
    };
    std::string t;
    JsonObject per(t, 2);
    per.raw("cell", pair_text(s.periodic.lx, s.periodic.ly));
    per.raw("pressure_gradient", pair_text(s.periodic.gx, s.periodic.gy));
    per.raw("mean_velocity", pair_text(s.periodic.mean_u, s.periodic.mean_v));
    // The flow rate is written only when ly is exactly zero.
    if (s.periodic.ly == 0.0) per.number("flow_rate", s.periodic.flow_rate);
    if (s.periodic.has_permeability) {
      const double* k = s.periodic.permeability;
      std::string tensor("[");
      // The four values are taken row by row, giving [[k0, k1], [k2, k3]].
      tensor.append(pair_text(k[0], k[1])).append(", ").append(pair_text(k[2], k[3])).append("]");
      per.raw("permeability", tensor);
    }
    std::string its = "[";
    // The counts share one line, unlike json_array's entries; no solves give [].
    for (std::size_t i = 0; i < s.periodic.iterations.size(); ++i)
      its += (i == 0 ? "" : ", ") + std::to_string(s.periodic.iterations[i]);
    per.raw("solve_iterations", its + "]");
    if (s.periodic.has_window) per.raw("window", pair_text(s.periodic.window_x, s.periodic.window_y));
    per.close();
    o.raw("periodic", t);
  }
  // The same count appears again as "outside_fluid" in the "field" section, so both must come from
  // the same value.
  o.integer("field_points_outside_fluid", s.field_points_outside_fluid);
  o.raw("field", field_json(s));
  // The warnings as the console shows them, without the leading blank.
  o.raw("warnings", json_array(s.warnings, 2, [&](std::size_t i) {
    const std::string& w = s.warnings[i];
    // For an empty or all-blank warning the search returns npos, which would make substr throw;
    // limited to the size, it yields an empty string.
    return json_string(w.substr(std::min(w.find_first_not_of(' '), w.size())));
  }));
  o.raw("memory", memory_json(s));
  o.raw("run", run_json(s));
  o.close();
  return t;
}

}  // namespace orm
