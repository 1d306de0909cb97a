/*
 * Converts a model between Python dictionaries of NumPy arrays and the MemoryModel that a run
 * reads. memory_model takes the dictionary in and model_dict gives one back; both go through the
 * same two tables, one for the controls and one for the sections, so a name is spelt once for both
 * directions. Python counts nodes and elements from 0 and the records count from 1, so each
 * crossing shifts by one. Wrong shapes and unknown controls raise ValueError here, while node and
 * element numbers outside the model are passed on for the later checks to name.
 */
#include "python/model_arrays.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>

#include <pybind11/stl.h>

#include "python/numpy_vectors.hpp"

namespace py = pybind11;

namespace orm {

namespace {

// The controls by their names in input.cnd, each an integer or a real.
struct ControlEntry {
  const char* name;
  // A row sets one of the two member pointers. The code tests `integer` and otherwise follows
  // `real`, so a row that set neither would dereference a null pointer.
  int ControlParameters::*integer = nullptr;
  double ControlParameters::*real = nullptr;
};

constexpr ControlEntry control_entries[] = {
    {"maxel", &ControlParameters::maxel},         {"nlevmx", &ControlParameters::nlevmx},
    {"nexp", &ControlParameters::nexp},           {"nexpl", &ControlParameters::nexpl},
    {"tol", nullptr, &ControlParameters::tol},    {"maxia", &ControlParameters::maxia},
    {"ncellmx", &ControlParameters::ncellmx},     {"nleafmx", &ControlParameters::nleafmx},
    {"kdim", &ControlParameters::kdim},           {"nwksz", &ControlParameters::nwksz},
    {"preconditioner", &ControlParameters::precond},
    {"nsteps", &ControlParameters::nsteps},       {"dt", nullptr, &ControlParameters::dt},
    {"every", &ControlParameters::every},
};

// The base that controls_of overlays and default_controls shows. Fields not assigned here keep the
// initial values of ControlParameters.
ControlParameters array_model_controls() {
  ControlParameters cp;
  cp.maxel = 10;
  cp.nlevmx = 15;
  cp.nexp = cp.nexpl = 20;
  cp.tol = 1e-8;
  cp.maxia = 50;
  cp.kdim = 30;
  return cp;   // capacities 0 (sized from the tree), preconditioner 2, no steps
}

py::dict controls_dict(const ControlParameters& cp) {
  py::dict d;
  for (const ControlEntry& c : control_entries) {
    if (c.integer != nullptr)
      d[c.name] = cp.*c.integer;
    else
      d[c.name] = cp.*c.real;
  }
  return d;
}

// A partial dictionary is enough, since entries replace defaults one by one. An unknown name is
// refused, so a misspelt control cannot leave its default silently in force.
ControlParameters controls_of(const py::dict& controls) {
  ControlParameters cp = array_model_controls();
  for (const auto& [key, value] : controls) {
    const std::string name = py::cast<std::string>(key);
    const auto* c = std::find_if(std::begin(control_entries), std::end(control_entries),
                                 [&](const ControlEntry& e) { return name == e.name; });
    if (c == std::end(control_entries)) throw py::value_error("unknown control " + name);
    // The cast to int rejects a Python float, so 10.5 given for an integer control raises an error
    // instead of being truncated.
    if (c->integer != nullptr)
      cp.*c->integer = py::cast<int>(value);
    else
      cp.*c->real = py::cast<double>(value);
  }
  return cp;
}

// The sections of input.dat after the field points as tables of columns,
// by name: a section is one entry here, turning the reader's records into
// columns (Model.read) and columns into records (a model's solve). The
// element of a free body counts from 0, as the rows of `elements`.
using Columns = std::vector<std::vector<double>>;

struct SectionTable {
  const char* name;
  // The position of a name here is the index both converters use for that column, so a new column
  // has to be added to this list and to both functions together.
  std::vector<const char*> columns;
  std::size_t row_columns;  // the first columns hold rows of elements: integer arrays
  Columns (*from_records)(const ModelSections& s);
  void (*to_records)(const Columns& columns, ModelSections& s);
};

Columns free_body_columns(const ModelSections& s) {
  // All four columns exist even without free bodies, because sections_dict looks at the first one
  // to tell whether the section is empty.
  Columns c(4);
  for (const FreeBodyRecord& r : s.free_bodies) {
    c[0].push_back(r.element - 1);
    c[1].push_back(r.fx);
    c[2].push_back(r.fy);
    c[3].push_back(r.torque);
  }
  return c;
}

// The clamp works in double, before the cast, because converting a double beyond the int range is
// undefined. Row 4 becomes element 5, and row 1e12 becomes INT_MAX.
void free_body_records(const Columns& c, ModelSections& s) {
  for (std::size_t k = 0; k < c[0].size(); ++k) {
    // An element outside the int range is named as one outside the model.
    const double e = std::clamp(c[0][k] + 1, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    s.free_bodies.push_back({static_cast<int>(e), c[1][k], c[2][k], c[3][k], 0});
  }
}

// Ranges of elements in their normal-tangential frames: first and last, rows
// of elements from 0, both included.
Columns frame_range_columns(const ModelSections& s) {
  Columns c(2);
  for (const FrameRange& r : s.normal_tangential) {
    c[0].push_back(r.first - 1);
    c[1].push_back(r.last - 1);
  }
  return c;
}

void frame_range_records(const Columns& c, ModelSections& s) {
  const auto element = [](double row) {
    return static_cast<int>(std::clamp(row + 1, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
  };
  // Both ends are included, so both shift by one: rows 0 and 3 become elements 1 to 4.
  for (std::size_t k = 0; k < c[0].size(); ++k) s.normal_tangential.push_back({element(c[0][k]), element(c[1][k]), 0});
}

// The periodic cell: Lx, Ly (0: a periodic channel) and the mean pressure
// gradient; one row (the program stops on a second, naming it).
Columns periodic_columns(const ModelSections& s) {
  // These are lengths and gradients, not counts, so they cross unchanged in both directions.
  Columns c(4);
  for (const PeriodicRecord& r : s.periodic) {
    c[0].push_back(r.lx);
    c[1].push_back(r.ly);
    c[2].push_back(r.gx);
    c[3].push_back(r.gy);
  }
  return c;
}

void periodic_records(const Columns& c, ModelSections& s) {
  for (std::size_t k = 0; k < c[0].size(); ++k) s.periodic.push_back({c[0][k], c[1][k], c[2][k], c[3][k], 0});
}

// The number after the names tells how many leading columns go out as integers: the element alone
// for free bodies, both ends for the frame ranges, none for the periodic cell.
const SectionTable section_tables[] = {
    {"free_bodies", {"element", "fx", "fy", "torque"}, 1, free_body_columns, free_body_records},
    {"normal_tangential", {"first", "last"}, 2, frame_range_columns, frame_range_records},
    {"periodic", {"lx", "ly", "gx", "gy"}, 0, periodic_columns, periodic_records},
};

void read_sections(const py::dict& sections, ModelSections& s) {
  for (const SectionTable& t : section_tables) {
    if (!sections.contains(t.name)) continue;
    const py::dict table = sections[t.name].cast<py::dict>();
    Columns columns;
    for (const char* column : t.columns) {
      // On failure ensure returns an empty array and clears Python's error, so the test below can
      // raise one that names the section and column. Integer input is converted too, as every
      // column travels as double.
      const auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(table[column]);
      if (!a || a.ndim() != 1) throw py::value_error(std::string(t.name) + "[" + column + "] must be a 1-D array");
      columns.emplace_back(a.data(), a.data() + a.size());
      // The converters loop over the length of the first column and index the others with it, so a
      // shorter column would be read past its end.
      if (columns.back().size() != columns.front().size())
        throw py::value_error(std::string("the columns of ") + t.name + " must have one length");
    }
    t.to_records(columns, s);
  }
}

// The program's node numbers (from 1) of indices from 0; an index outside
// the int range is numbered as one outside the model.
template <class Index>
std::vector<int> node_numbers(const py::array_t<Index, py::array::c_style | py::array::forcecast>& indices) {
  std::vector<int> numbers(static_cast<std::size_t>(indices.size()));
  // Widening to 64 bits before adding 1 keeps the largest 32-bit index from overflowing. Index 0
  // becomes node 1; negative indices become 0, which is no node's number, so Python's counting
  // from the end does not apply.
  for (std::size_t i = 0; i < numbers.size(); ++i)
    numbers[i] = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{indices.data()[i]} + 1, 0, INT_MAX));
  return numbers;
}

py::dict sections_dict(const ModelSections& s) {
  py::dict d;
  for (const SectionTable& t : section_tables) {
    Columns columns = t.from_records(s);
    // An empty section is left out of the dictionary, and read_sections skips a missing one, so a
    // model without it survives the round trip.
    if (columns.front().empty()) continue;
    py::dict table;
    for (std::size_t j = 0; j < t.columns.size(); ++j) {
      // The length is taken first because the move below empties the column.
      const auto n = static_cast<py::ssize_t>(columns[j].size());
      if (j < t.row_columns)
        table[t.columns[j]] = numpy_of(std::vector<std::int64_t>(columns[j].begin(), columns[j].end()), {n});
      else
        table[t.columns[j]] = numpy_of(std::move(columns[j]), {n});
    }
    d[t.name] = table;
  }
  return d;
}

}  // namespace

py::dict default_controls() { return controls_dict(array_model_controls()); }

py::dict section_columns() {
  py::dict d;
  for (const SectionTable& t : section_tables) {
    py::list names;
    for (const char* c : t.columns) names.append(c);
    d[t.name] = names;
  }
  return d;
}

MemoryModel memory_model(const py::dict& model, const py::dict& controls) {
  MemoryModel m;
  m.source = py::cast<std::string>(model["source"]);
  m.cp = controls_of(controls);
  m.mh.title = py::cast<std::string>(model["title"]);
  m.mh.visc = py::cast<double>(model["viscosity"]);
  m.mh.alpha = py::cast<double>(model["alpha"]);
  m.mh.beta = py::cast<double>(model["beta"]);
  const auto nodes = table_of<double>(model["nodes"], 2, "nodes");
  // Held without a fixed element type until its dtype is looked at below.
  const py::array elements = model["elements"].cast<py::array>();
  const auto types = table_of<double>(model["types"], 2, "types");
  const auto values = table_of<double>(model["values"], 2, "values");
  const auto field = table_of<double>(model["field_points"], 2, "field_points");
  if (elements.ndim() != 2 || elements.shape(1) != 2) throw py::value_error("elements must be an array of shape (n, 2)");
  const py::ssize_t n = elements.shape(0);
  // The copies below read two numbers per element through raw pointers, with no bounds check, so
  // equal row counts must be settled first.
  if (nodes.shape(0) != n || types.shape(0) != n || values.shape(0) != n)
    throw py::value_error("nodes, elements, types and values must have one row per element");
  // Tested before the casts below, which would otherwise narrow a larger count to a wrong int.
  if (n > INT_MAX || field.shape(0) > INT_MAX) throw py::value_error("the model is beyond 32-bit counts");
  m.mh.nelem = static_cast<int>(n);
  m.mh.nfield = static_cast<int>(field.shape(0));

  ModelRecords& r = m.records;
  r.nelem = m.mh.nelem;
  r.nfield = m.mh.nfield;
  const std::size_t un = static_cast<std::size_t>(n);
  r.node_xy.assign(nodes.data(), nodes.data() + 2 * un);
  // 32-bit indices are read as they are; any other dtype is requested as 64-bit.
  if (elements.dtype().is(py::dtype::of<std::int32_t>()))
    r.elem_nodes = node_numbers(table_of<std::int32_t>(elements, 2, "elements"));
  else
    r.elem_nodes = node_numbers(table_of<std::int64_t>(elements, 2, "elements"));
  r.elem_bc.resize(4 * un);
  // Types and values interleave into four numbers per element: type x, type y, value x, value y.
  // Element 2 fills entries 8 to 11.
  for (std::size_t e = 0; e < un; ++e) {
    r.elem_bc[4 * e] = types.data()[2 * e];
    r.elem_bc[4 * e + 1] = types.data()[2 * e + 1];
    r.elem_bc[4 * e + 2] = values.data()[2 * e];
    r.elem_bc[4 * e + 3] = values.data()[2 * e + 1];
  }
  // Only sized here; run_in_memory computes the geometry after it has checked the coordinates.
  r.elem_mid.assign(2 * un, 0.0);
  r.elem_normal.assign(2 * un, 0.0);
  r.field_xy.assign(field.data(), field.data() + 2 * static_cast<std::size_t>(field.shape(0)));
  read_sections(model["sections"].cast<py::dict>(), r.sections);
  return m;
}

// Takes the model as an rvalue because the node and field-point coordinates are moved into the
// arrays; the caller's model is spent afterwards.
py::dict model_dict(MemoryModel&& m) {
  ModelRecords& r = m.records;
  const py::ssize_t n = r.nelem, nf = r.nfield;
  // The node numbers are copied into a wider type, giving Python 64-bit indices, and then shifted
  // back to count from 0.
  std::vector<long long> elements(r.elem_nodes.begin(), r.elem_nodes.end());
  for (long long& node : elements) --node;
  std::vector<double> types(2 * static_cast<std::size_t>(n)), values(2 * static_cast<std::size_t>(n));
  for (py::ssize_t e = 0; e < n; ++e) {
    const std::size_t k = static_cast<std::size_t>(e);
    types[2 * k] = r.elem_bc[4 * k];
    types[2 * k + 1] = r.elem_bc[4 * k + 1];
    values[2 * k] = r.elem_bc[4 * k + 2];
    values[2 * k + 1] = r.elem_bc[4 * k + 3];
  }
  py::dict d;
  d["title"] = m.mh.title;
  d["source"] = m.source;
  d["nodes"] = numpy_of(std::move(r.node_xy), {n, 2});
  d["elements"] = numpy_of(std::move(elements), {n, 2});
  d["types"] = numpy_of(std::move(types), {n, 2});
  d["values"] = numpy_of(std::move(values), {n, 2});
  d["viscosity"] = m.mh.visc;
  d["alpha"] = m.mh.alpha;
  d["beta"] = m.mh.beta;
  d["field_points"] = numpy_of(std::move(r.field_xy), {nf, 2});
  d["sections"] = sections_dict(r.sections);
  d["controls"] = controls_dict(m.cp);
  d["warnings"] = py::cast(r.sections.warnings);
  return d;
}

}  // namespace orm
