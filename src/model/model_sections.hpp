#pragma once
// The optional sections of input.dat after the field-point records (after
// the element records when there are none): each opens with a heading line
// whose first words name it, then holds one record per line until the end
// of the file or the next heading, in any order:
//
//   Free bodies: label element fx fy torque      bodies that move under the
//                                                 external force and torque
//   Periodic: Lx Ly gx gy                         one record: the periodic cell
//                                                 and the mean pressure gradient
//   Normal-tangential: label first last           element ranges whose
//                                                 conditions hold in the normal
//                                                 and tangential frame
//
// Headings are recognised by their words, in any case, with or without a
// colon. Anything else after the field points (remarks, stray numbers) is
// ignored, as it always was, so a file without sections reads as before; a
// line that names a section's first word but is no heading (for example
// "Free body:") is taken as a remark with a warning.
#include <string>
#include <vector>

#include "base/input_reader.hpp"

namespace orm {

struct FreeBodyRecord {
  int element = 0;                  // any element of the body's contour
  double fx = 0.0, fy = 0.0, torque = 0.0;
  long long line = 0;               // where the record starts, for messages
};

struct PeriodicRecord {
  double lx = 0.0, ly = 0.0, gx = 0.0, gy = 0.0;
  long long line = 0;
};

struct FrameRange {
  int first = 0, last = 0;          // inclusive element range
  long long line = 0;
};

struct ModelSections {
  std::vector<FreeBodyRecord> free_bodies;
  std::vector<PeriodicRecord> periodic;   // at most one: a second record stops the run
  std::vector<FrameRange> normal_tangential;
  std::vector<std::string> warnings;
  bool empty() const { return free_bodies.empty() && periodic.empty() && normal_tangential.empty(); }
};

// Reads the sections; the reader stands after the last field-point (or
// element) record. A record that cannot be read stops the run naming the
// file, the line and the item.
ModelSections read_model_sections(InputReader& in);

}  // namespace orm
