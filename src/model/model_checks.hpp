#pragma once
// The checks of a model before it is solved: the mistakes that would
// otherwise give a wrong answer without a word. Each finding names the
// elements (or field points) concerned and the fix.
//
// An error stops the run before the solve:
//   - two contours that cross or touch;
//   - a contour whose fluid side is wrong (a body running counter-clockwise
//     inside the outer boundary, a contour inside a body, a body outside the
//     outer boundary).
// Warnings let it go on:
//   - a type code other than exactly 1 or 2;
//   - an open contour (a gap, a branch or a reversed element);
//   - a closed contour of fewer than 8 elements (its force coarse);
//   - in a model laid out for the report's force (a contour of exactly 600
//     elements), elements 601..nelem that are not whole contours;
//   - field points outside the fluid;
//   - beta above 10 times the median element length.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/views.hpp"
#include "model/contours.hpp"
#include "model/fluid_side.hpp"

namespace orm {

struct ModelCheck {
  Contours contours;
  Nesting nesting;                          // of the closed contours
  std::vector<std::uint8_t> inside_fluid;   // per field point: 1 in the fluid (or on the boundary), 0 not
  std::vector<std::string> warnings;        // one line each
  std::string error;                        // empty when the model can be solved
};

// The checks of the model (geometry computed) and its field points (their
// positions, pairs); `source` names the model file in the messages.
ModelCheck check_model(const ModelView& model, std::span<const double> field_xy, double beta,
                       std::string_view source);

// The single checks, for the tests.
std::string type_code_warning(const ModelView& model, std::string_view source);
std::string open_contour_warning(const ModelView& model, const Contours& contours, std::string_view source);
std::string body_range_warning(const Contours& contours, int nelem, std::string_view source);
std::string few_elements_warning(const Contours& contours, std::string_view source);

// Closed contours of fewer elements than this are warned about.
inline constexpr int few_contour_elements = 8;
std::string beta_warning(const ModelView& model, double beta, std::string_view source);

// The median of the element lengths.
double median_element_length(const ModelView& model);

}  // namespace orm
