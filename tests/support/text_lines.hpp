#pragma once
// Text a test reads back: the lines of a console or a file, the last line of
// a console (the one message of a fatal stop), the bytes of a file.
#include <string>
#include <vector>

namespace orm_test {

// The lines of `text` without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The last line of a console, trailing line ends ignored.
std::string last_line(const std::string& console);

// The whole file at `path`, byte for byte ("" when it cannot be read).
std::string read_file(const std::string& path);

}  // namespace orm_test
