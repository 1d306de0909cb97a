#pragma once
// The fixed lines of the run report.
#include <string>
#include <vector>

#include "base/run_block.hpp"

namespace orm {

// The five banner lines (hyphen rule, program line, two description lines,
// hyphen rule).
std::vector<std::string> banner_lines();

// The seven parameter lines and the coupling-constant line of the echo.
std::vector<std::string> parameter_lines(const ControlParameters& cp, const ModelHeader& mh);

// " Total CPU time, wall-clock time used =" F10.2 " (sec)," F10.2 " (sec)".
std::string timing_line(double cpu_seconds, double wall_seconds);

}  // namespace orm
