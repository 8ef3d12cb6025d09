#pragma once
// Short names for a script's local bindings (variables, parameters, local functions, loop
// variables), the shortest to the most used. Bindings share a name only where neither is within
// reach of the other's tokens, and no name is a keyword or a global the script reaches: so every
// reference still resolves to the binding it did.

#include <map>
#include <string>

#include "Luau/Ast.h"

namespace luau_compact {

// The new name of each renamed binding's tokens, by the token's first position: declarations and
// references. A binding without a declaring token (a method's `self`) keeps its name.
std::map<Luau::Position, std::string> short_local_names(Luau::AstStatBlock& root);

}  // namespace luau_compact
