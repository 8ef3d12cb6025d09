// Every profile text the reader accepts must survive writing and reading again unchanged.
// The seeds in corpus/profile carry the identity below, so mutations reach past the identity
// check.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "store/profile_format.h"

namespace {

const rakoda::VehicleKey kKey{0x1234, "AB 12"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rakoda::StanceSettings settings;
    try {
        settings = rakoda::parse_profile(text, kKey);
    } catch (const std::exception&) {
        return 0;  // refused: fine, as long as nothing else escapes
    }
    const std::string written = rakoda::format_profile(kKey, settings);
    rakoda::StanceSettings again;
    try {
        again = rakoda::parse_profile(written, kKey);
    } catch (const std::exception&) {
        std::abort();
    }
    if (again != settings || rakoda::format_profile(kKey, again) != written) std::abort();
    return 0;
}
