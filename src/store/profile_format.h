#pragma once
// The profile text: the schema 4 form that is written, and the strict reader of schemas 1 to 4.

#include <cstdint>
#include <string>
#include <string_view>

#include "stance/stance_settings.h"

namespace rakoda {

// Schema 4 text of a normalized key and settings that passed check_stance_bounds.
std::string format_profile(const VehicleKey& key, const StanceSettings& settings);

// Settings of a profile text that must belong to the normalized `key`; refuses anything
// malformed with std::runtime_error, out-of-bounds values with check_stance_bounds' error.
StanceSettings parse_profile(std::string_view bytes, const VehicleKey& key);

// Optional "-", then one or more digits, within the signed 32-bit range; nothing else.
std::int32_t parse_profile_integer(std::string_view value, std::string_view field_name);

// Without space, tab and carriage return at either end.
std::string_view trim_blanks(std::string_view text);

}  // namespace rakoda
