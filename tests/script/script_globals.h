#pragma once
// What a menu script reaches outside itself, as Luau's parser resolves its names: it may read the
// base functions and library fields a host keeps (each field taken directly, `string.format`, not
// `local s = string`), and the host's table `vorn` only between its adapter's marker lines. It
// writes no global.

#include <string>
#include <vector>

namespace rakoda::test {

// One "refused: WHAT at line N" per use outside that, in the order met; a script Luau cannot
// parse gives "refused: the script does not parse: MESSAGE at line N". Empty when it keeps to it.
std::vector<std::string> refused_globals(const std::string& source);

}  // namespace rakoda::test
