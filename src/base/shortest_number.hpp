#pragma once
// The shortest decimal text that reads back to the same double (std::to_chars,
// independent of the locale), for the data files scripts read and for the
// numbers quoted in messages.
#include <string>

namespace orm {

std::string shortest_number(double value);

}  // namespace orm
