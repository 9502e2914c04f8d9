// Text helpers that know nothing of either program: the words of a line, its lower case, and the
// line without the white space at its ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// The words of a line, split at spaces (tabs are spaces by the time a command line gets here).
std::vector<std::string> Words(std::string_view text);
std::string Lower(std::string_view text);
// Without the ASCII white space (space, tab, CR, LF, VT, FF) at either end.
std::string_view Trim(std::string_view text);

}  // namespace base
