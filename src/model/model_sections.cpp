#include "model/model_sections.hpp"

#include <cctype>

#include "base/fatal.hpp"

namespace orm {

namespace {

enum class Heading { none, near_miss, free_bodies, periodic, normal_tangential };

// The first two words of a line in lower case, stripped of the punctuation
// that ends them.
std::vector<std::string> first_words(const std::string& line) {
  std::vector<std::string> words;
  std::string w;
  for (std::size_t i = 0; i <= line.size() && words.size() < 2; ++i) {
    const char c = i < line.size() ? line[i] : ' ';
    if (c == ' ' || c == '\t' || c == ',' || c == ':' || c == ';') {
      if (!w.empty()) words.push_back(w);
      w.clear();
      if (c == ':') break;   // a colon ends the heading's words
    } else {
      w.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  if (!w.empty() && words.size() < 2) words.push_back(w);
  return words;
}

Heading heading_of(const std::string& line) {
  const std::vector<std::string> w = first_words(line);
  if (w.empty()) return Heading::none;
  if (w[0] == "free") return w.size() > 1 && w[1] == "bodies" ? Heading::free_bodies : Heading::near_miss;
  if (w[0] == "periodic") return Heading::periodic;
  if (w[0] == "normal-tangential") return Heading::normal_tangential;
  if (w[0].starts_with("normal") || w[0].starts_with("periodic")) return Heading::near_miss;
  return Heading::none;
}

// A section's record stands on one line: where records may run over lines,
// a record cut short would take the next record's label as its last value
// and lose that record without a word.
void end_record_on_its_line(const InputReader& in, long long line, const std::string& what, const char* layout) {
  if (in.line_number() == line) return;
  fatal_stop(" " + in.name() + ", line " + std::to_string(line) + ": " + what + " is cut short (its values are " +
             layout + "); a record of a section stands on one line: give all its values there");
}

void read_free_body(InputReader& in, ModelSections& s) {
  FreeBodyRecord r;
  r.line = in.line_number();
  const long long k = static_cast<long long>(s.free_bodies.size()) + 1;
  in.read_record_label("label of free body", k);
  r.element = in.read_int("element of free body", k);
  r.fx = in.read_real("fx of free body", k);
  r.fy = in.read_real("fy of free body", k);
  r.torque = in.read_real("torque of free body", k);
  end_record_on_its_line(in, r.line, "free body " + std::to_string(k), "label element fx fy torque");
  s.free_bodies.push_back(r);
}

void read_periodic(InputReader& in, ModelSections& s) {
  PeriodicRecord r;
  r.line = in.line_number();
  if (!s.periodic.empty())
    fatal_stop(" " + in.name() + ", line " + std::to_string(r.line) +
               ": a second record of the periodic cell; the Periodic section holds one record, Lx Ly gx gy");
  r.lx = in.read_real("Lx of the periodic cell");
  r.ly = in.read_real("Ly of the periodic cell");
  r.gx = in.read_real("gx of the periodic cell");
  r.gy = in.read_real("gy of the periodic cell");
  end_record_on_its_line(in, r.line, "the record of the periodic cell", "Lx Ly gx gy");
  s.periodic.push_back(r);
}

void read_frame_range(InputReader& in, ModelSections& s) {
  FrameRange r;
  r.line = in.line_number();
  const long long k = static_cast<long long>(s.normal_tangential.size()) + 1;
  in.read_record_label("label of normal-tangential range", k);
  r.first = in.read_int("first element of normal-tangential range", k);
  r.last = in.read_int("last element of normal-tangential range", k);
  end_record_on_its_line(in, r.line, "normal-tangential range " + std::to_string(k), "label first last");
  s.normal_tangential.push_back(r);
}

// The next line that is not a group of numbers (those after the field
// points outside any section are ignored), as text; empty at the end of the
// file.
std::string next_text_line(InputReader& in) {
  while (in.begin_optional_group()) {
  }
  return in.rest_of_line();
}

}  // namespace

ModelSections read_model_sections(InputReader& in) {
  ModelSections s;
  std::string line = next_text_line(in);
  while (!line.empty()) {
    const long long at = in.line_number();
    const Heading h = heading_of(line);
    if (h == Heading::none || h == Heading::near_miss) {
      if (h == Heading::near_miss)
        s.warnings.push_back(" " + in.name() + ", line " + std::to_string(at) + ": warning: \"" + line.substr(0, 40) +
                             "\" is taken as a remark, not as a section heading; the headings are \"Free bodies\", "
                             "\"Periodic\" and \"Normal-tangential\"");
      line = next_text_line(in);
      continue;
    }
    while (in.begin_optional_group()) {
      if (h == Heading::free_bodies) read_free_body(in, s);
      if (h == Heading::periodic) read_periodic(in, s);
      if (h == Heading::normal_tangential) read_frame_range(in, s);
    }
    line = in.rest_of_line();
  }
  return s;
}

}  // namespace orm
