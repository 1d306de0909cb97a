#pragma once
// The frames of the elements' conditions. An element named by a range of
// the Normal-tangential section of input.dat holds its conditions along its
// normal (out of the fluid) and its tangent (its direction from the first
// node to the second): its x pair (type, value) prescribes the normal
// component, its y pair the tangential one. A slip wall or a symmetry plane
// is then type 1 value 0 (no flow through it) and type 2 value 0 (no shear)
// whatever its direction. Every other element keeps x and y.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/model_sections.hpp"

namespace orm {

// 1 at e - 1 for every element of the ranges, 0 elsewhere; empty when there
// are no ranges. A range beyond the elements 1..nelem, one whose first
// element comes after its last, or one that shares elements with another
// stops the run naming the file (`source`), the line and the fix.
std::vector<std::uint8_t> element_frames(std::span<const FrameRange> ranges, int nelem, std::string_view source);

}  // namespace orm
