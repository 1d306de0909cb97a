/*
 * Formats into a stack buffer whose 32 characters exceed the 24 the longest double needs.
 */
#include "base/shortest_number.hpp"

#include <charconv>

namespace orm {

std::string shortest_number(double value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return std::string(buf, end);
}

}  // namespace orm
