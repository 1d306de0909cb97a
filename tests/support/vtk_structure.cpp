/*
 * Reads an ASCII VTK file with regular expressions rather than an XML parser, then checks that its
 * counts, arrays and cells agree. parse_vtk_file fills a VtkFile and sets parsed only when it
 * reaches the end; vtk_structure_problems looks at that flag first, then compares array sizes with
 * the piece's counts and walks the cells.
 */
#include "support/vtk_structure.hpp"

#include <cstdlib>
#include <regex>
#include <sstream>

namespace orm_test {

const VtkArray* VtkFile::find(const std::string& section, const std::string& name) const {
  for (const VtkArray& a : arrays)
    if (a.section == section && a.name == name) return &a;
  return nullptr;
}

namespace {

// Returns the quoted value of the attribute, or an empty string when the tag lacks it. The \b
// stops "type" from matching inside a longer word.
std::string attribute(const std::string& tag, const std::string& name) {
  std::smatch m;
  if (std::regex_search(tag, m, std::regex("\\b" + name + "=\"([^\"]*)\""))) return m[1];
  return "";
}

}  // namespace

VtkFile parse_vtk_file(const std::string& text) {
  VtkFile f;
  // This and the other early returns leave parsed false, which the checker reports as an
  // incomplete file.
  if (text.find("<VTKFile type=\"UnstructuredGrid\"") == std::string::npos) return f;
  const std::regex piece("<Piece ([^>]*)>");
  std::smatch m;
  if (!std::regex_search(text, m, piece)) return f;
  f.npoints = std::atoll(attribute(m[1], "NumberOfPoints").c_str());
  f.ncells = std::atoll(attribute(m[1], "NumberOfCells").c_str());
  // Each DataArray belongs to the innermost section opened before it.
  std::string section;
  const std::regex tag("<(/?)(PointData|CellData|Points|Cells|DataArray)([^>]*)>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::smatch& t = *it;
    if (t[2] != "DataArray") {
      // A closing tag clears the section, so an array that follows it is not credited to the
      // section just ended.
      section = t[1] == "/" ? "" : std::string(t[2]);
      continue;
    }
    if (t[1] == "/") continue;
    VtkArray a;
    a.section = section;
    a.name = attribute(t[3], "Name");
    a.type = attribute(t[3], "type");
    const std::string ncomp = attribute(t[3], "NumberOfComponents");
    // An array that does not state its number of components counts as having one.
    a.components = ncomp.empty() ? 1 : std::atoi(ncomp.c_str());
    // The values are the text between the end of the opening tag and the next closing DataArray
    // tag, split at white space.
    const std::size_t begin = t.position(0) + t.length(0);
    const std::size_t end = text.find("</DataArray>", begin);
    if (end == std::string::npos) return f;
    std::istringstream values(text.substr(begin, end - begin));
    for (std::string word; values >> word;) a.values.push_back(std::strtod(word.c_str(), nullptr));
    f.arrays.push_back(std::move(a));
  }
  f.parsed = text.find("</VTKFile>") != std::string::npos;
  return f;
}

std::vector<std::string> vtk_structure_problems(const VtkFile& f) {
  std::vector<std::string> problems;
  if (!f.parsed) return {"not a complete VTK unstructured-grid file"};
  for (const VtkArray& a : f.arrays) {
    // A count of -1 means the length is not checked here. That holds for connectivity, whose
    // length depends on the cell sizes and is compared with the last offset at the end.
    long long tuples = -1;
    if (a.section == "PointData" || a.section == "Points") tuples = f.npoints;
    if (a.section == "CellData") tuples = f.ncells;
    if (a.section == "Cells" && a.name != "connectivity") tuples = f.ncells;
    if (a.name.empty()) problems.push_back("an array without a name in " + a.section);
    if (tuples >= 0 && static_cast<long long>(a.values.size()) != tuples * a.components)
      problems.push_back(a.section + " array " + a.name + " holds " + std::to_string(a.values.size()) + " values");
  }
  const VtkArray* conn = f.find("Cells", "connectivity");
  const VtkArray* offsets = f.find("Cells", "offsets");
  const VtkArray* types = f.find("Cells", "types");
  const VtkArray* points = f.find("Points", "Points");
  // The checks below dereference conn, offsets and points, and read types, so they cannot go on
  // without all four.
  if (conn == nullptr || offsets == nullptr || types == nullptr || points == nullptr)
    return {"points, connectivity, offsets or types missing"};
  if (points->components != 3) problems.push_back("points need 3 components");
  for (const double p : conn->values)
    if (p < 0 || p >= static_cast<double>(f.npoints)) problems.push_back("connectivity names a missing point");
  double previous = 0;
  for (std::size_t c = 0; c < offsets->values.size() && c < types->values.size(); ++c) {
    // Each offset is the end of its cell in connectivity, so the difference from the previous one
    // is the cell's size: offsets 1, 3 give sizes 1 and 2, which fit types 1 and 3.
    const double size = offsets->values[c] - previous;
    previous = offsets->values[c];
    const double type = types->values[c];
    if (!((type == 1 && size == 1) || (type == 3 && size == 2)))
      problems.push_back("cell " + std::to_string(c) + " of type " + std::to_string(type) + " has size " +
                         std::to_string(size));
  }
  // previous now holds the last offset, or 0 without cells; offsets 1, 3 therefore need exactly
  // three connectivity values.
  if (previous != static_cast<double>(conn->values.size())) problems.push_back("offsets end before the connectivity");
  return problems;
}

}  // namespace orm_test
