// Every Loftra settings text the reader accepts must survive writing and reading again
// unchanged. The seeds in corpus/loftra_settings carry the identity below, so mutations reach
// past the identity check.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "loftra/loftra_files.h"

namespace {

const std::string kIdentity = "0000000000001234__4142203132.ini";

bool same(const rakoda::LoftraSettings& a, const rakoda::LoftraSettings& b) {
    return a.automatic == b.automatic && a.reference_set == b.reference_set &&
           a.native_front_mm == b.native_front_mm && a.native_rear_mm == b.native_rear_mm &&
           a.moving == b.moving && a.stopped == b.stopped && a.parked == b.parked &&
           a.duration_ms == b.duration_ms && a.order == b.order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rakoda::LoftraSettings settings;
    try {
        settings = rakoda::loftra_settings_from_file(rakoda::parse_loftra_text(text), kIdentity);
        rakoda::validate_loftra_settings(settings);
    } catch (const std::exception&) {
        return 0;  // refused: fine, as long as nothing else escapes
    }
    const std::string written = rakoda::format_loftra_settings(kIdentity, settings);
    rakoda::LoftraSettings again;
    try {
        again = rakoda::loftra_settings_from_file(rakoda::parse_loftra_text(written), kIdentity);
    } catch (const std::exception&) {
        std::abort();
    }
    if (!same(again, settings) || rakoda::format_loftra_settings(kIdentity, again) != written)
        std::abort();
    return 0;
}
