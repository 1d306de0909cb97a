#pragma once
// The results of a run in memory as the dictionary ormavel.Result is made
// from, numpy arrays over the results' own storage:
//
//   velocity, traction       (nelem, 2)   in element order
//   field_velocity           (nfield, 2)
//   field_pressure           (nfield,)
//   field_vorticity          (nfield,)
//   field_inside             (nfield,) bool: in the fluid or on its boundary
//   bodies                   dict of the columns of output_bodies.csv
//   trajectory               dict of the columns of output_trajectory.csv as
//                            (saved steps, free bodies) arrays; None unstepped
//   nodes                    (nelem, 2) where the steps left them; None unstepped
//   summary                  the text of output_summary.json
//   warnings, error          the run's warnings; the stop's line or None
#include <pybind11/pybind11.h>

#include "python/memory_run.hpp"

namespace orm {

pybind11::dict results_dict(MemoryResults&& results);

}  // namespace orm
