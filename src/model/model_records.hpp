#pragma once
// The model records of input.dat read into plain arrays before the work
// block is laid out, with their geometry: the tree the model builds, its
// contours and the checks of its geometry are known before any capacity is
// fixed. The arrays are then copied into the block and freed; they cost 88
// bytes per element (nodes 16, element nodes 8, conditions 32, midpoints
// 16, normals 16) while both exist, plus the field points (16 bytes each),
// which the run keeps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/input_reader.hpp"
#include "base/views.hpp"
#include "model/model_sections.hpp"

namespace orm {

struct ModelRecords {
  int nelem = 0, nfield = 0;
  std::vector<double> node_xy, elem_mid, elem_normal, elem_bc, field_xy;
  std::vector<int> elem_nodes;
  Square square;
  ModelSections sections;             // the optional sections after the records
  // Per element: 1 in its normal-tangential frame (model/frames.hpp, from
  // the sections' ranges when the run checks the model); empty: none.
  std::vector<std::uint8_t> frames;

  // The model's arrays as the stages read them from the block.
  ModelView view();
  std::size_t bytes() const;
};

// Reads nodes, elements, field points and the optional sections (the reader
// stands after the coupling constants) and computes midpoints, normals and
// the bounding square; every fault is a fatal stop naming the file, as
// read_model's.
ModelRecords read_model_records(InputReader& in, int nelem, int nfield);

// Copies nodes, element nodes, conditions, midpoints and normals into the
// block's model arrays (sized for the same nelem).
void copy_model_records(const ModelRecords& records, const ModelView& block_model);

}  // namespace orm
