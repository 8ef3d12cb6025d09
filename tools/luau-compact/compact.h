#pragma once
// A Luau script as Luau's parser reads it, written again without comments and needless whitespace
// and with short local names (local_names.h). Kept: every other token as written (strings,
// numbers, fields, globals, type annotations) and the "--!" directives at its head. A statement
// that needs a blank before it starts a line instead, so errors still name a line of a few
// statements.

#include <stdexcept>
#include <string>
#include <string_view>

namespace luau_compact {

// Throws std::runtime_error, naming the line, for a script that does not parse.
std::string compact(std::string_view source);

}  // namespace luau_compact
