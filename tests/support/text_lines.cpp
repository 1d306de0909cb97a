/*
 * Reads test output back through standard streams, where empty text or a file that cannot be
 * opened gives an empty result, not an error.
 */
#include "support/text_lines.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orm_test {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string last_line(const std::string& console) {
  // Trailing line ends go first, so "a\nb\n\n" gives "b" and text of line ends alone gives an
  // empty string.
  std::string s = console;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  const std::size_t nl = s.rfind('\n');
  return nl == std::string::npos ? s : s.substr(nl + 1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::vector<double>> csv_number_rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);   // the header
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    // The line "1,,3," gives 1, 0, 3: strtod turns an empty cell into 0, and a trailing comma adds
    // no cell.
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::strtod(cell.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace orm_test
