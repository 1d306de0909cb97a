#pragma once
// The model as ormavel.Model holds it, a dictionary of numpy arrays and
// numbers, and the program's records (model/model_records.hpp): one copy
// each way.
//
//   title         str
//   source        str: what messages call the model ("model", or its file)
//   nodes         (nelem, 2) float64   x, y of node k at row k
//   elements      (nelem, 2) integer   the first and second node of an element, from 0
//   types         (nelem, 2) float64   type x, type y: 1 velocity prescribed, 2 traction
//   values        (nelem, 2) float64   value x, value y
//   viscosity, alpha, beta   float
//   field_points  (nfield, 2) float64
//   sections      dict: section name -> dict of its columns (section_columns)
//
// The controls are a dictionary of the names of input.cnd (control_names).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "python/memory_run.hpp"

namespace orm {

// The controls' names with the values a model made from arrays starts
// with: those of the generator's input.cnd, with the capacities sized by
// the program (0) and the deepest tree allowed.
pybind11::dict default_controls();

// The optional sections the module carries, with their columns in order.
pybind11::dict section_columns();

// The model and the controls as a run reads them (one copy of every
// array); wrong shapes and unknown names raise ValueError.
MemoryModel memory_model(const pybind11::dict& model, const pybind11::dict& controls);

// A folder's model as ormavel.Model's dictionary, with "controls" (the
// folder's input.cnd) and "warnings" (the reader's, about the sections).
pybind11::dict model_dict(MemoryModel&& model);

}  // namespace orm
