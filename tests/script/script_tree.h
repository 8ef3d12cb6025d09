#pragma once
// A script's syntax tree as text, from Luau's parser and its JSON encoder: positions left out and
// local bindings named by the order of their declaration ("L1", "L2", ...), so that two scripts
// that differ only in layout, comments and local names give the same text, and a changed global,
// field, string or statement, or a reference bound to another local, gives another.

#include <string>

namespace rakoda::test {

// "does not parse: MESSAGE at line N" for a script Luau refuses.
std::string normalized_tree(const std::string& source);

}  // namespace rakoda::test
