/*
 * Sizes a model's arrays from its element and field-point counts, has read_model fill them through
 * a view, then takes the sections from the same reader.
 */
#include "model/model_records.hpp"

#include <algorithm>

#include "model/read_model.hpp"

namespace orm {

ModelView ModelRecords::view() {
  // The view refers to the vectors' storage, so resizing one of them leaves it dangling.
  ModelView m{nelem, node_xy, elem_nodes, elem_mid, elem_normal, elem_bc};
  m.frames = frames;
  return m;
}

std::size_t ModelRecords::bytes() const {
  // For 100 elements, 10 field points and no frames: 1020 doubles and 200 four-byte ints, 8960
  // bytes.
  return (node_xy.size() + elem_mid.size() + elem_normal.size() + elem_bc.size() + field_xy.size()) *
             sizeof(double) +
         elem_nodes.size() * sizeof(int) + frames.size();
}

ModelRecords read_model_records(InputReader& in, int nelem, int nfield) {
  ModelRecords r;
  r.nelem = nelem;
  r.nfield = nfield;
  const std::size_t n = static_cast<std::size_t>(nelem);
  r.node_xy.assign(2 * n, 0.0);
  r.elem_mid.assign(2 * n, 0.0);
  r.elem_normal.assign(2 * n, 0.0);
  r.elem_bc.assign(4 * n, 0.0);
  r.elem_nodes.assign(2 * n, 0);
  // A negative nfield would wrap to a huge size_t, hence the clamp.
  r.field_xy.assign(2 * static_cast<std::size_t>(std::max(nfield, 0)), 0.0);
  r.square = read_model(in, r.view(), r.field_xy, nfield);
  r.sections = read_model_sections(in);
  return r;
}

void copy_model_records(const ModelRecords& r, const ModelView& m) {
  // std::copy checks no lengths; field points and frames stay behind.
  std::copy(r.node_xy.begin(), r.node_xy.end(), m.node_xy.begin());
  std::copy(r.elem_nodes.begin(), r.elem_nodes.end(), m.elem_nodes.begin());
  std::copy(r.elem_bc.begin(), r.elem_bc.end(), m.elem_bc.begin());
  std::copy(r.elem_mid.begin(), r.elem_mid.end(), m.elem_mid.begin());
  std::copy(r.elem_normal.begin(), r.elem_normal.end(), m.elem_normal.begin());
}

}  // namespace orm
