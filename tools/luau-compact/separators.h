#pragma once
// Whether two tokens written side by side would be read as other tokens (`local x`, `2 - -1`,
// `1 ..x`, `t[ [[s]] ]`) and so need a blank between them.

#include <string_view>

namespace luau_compact {

bool need_separator(std::string_view left, std::string_view right);

}  // namespace luau_compact
