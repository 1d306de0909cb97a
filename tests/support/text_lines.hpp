#pragma once
// Text a test reads back: the lines of a console or a file, the last line of
// a console (the one message of a fatal stop), the bytes of a file, the
// numbers of a CSV table.
#include <string>
#include <vector>

namespace orm_test {

// The lines of `text` without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The last line of a console, trailing line ends ignored.
std::string last_line(const std::string& console);

// The whole file at `path`, byte for byte ("" when it cannot be read).
std::string read_file(const std::string& path);

// The rows of a comma-separated table after its header line, every cell read
// as a number.
std::vector<std::vector<double>> csv_number_rows(const std::string& text);

}  // namespace orm_test
