/*
 * Turns numbers and bytes into text by using four bits at a time as an index into one digit table.
 */
#include "store/hex_text.h"

namespace rakoda {
namespace {

constexpr std::string_view kDigits = "0123456789abcdef";

}  // namespace

void model_hex_into(std::uint64_t model, std::span<char, 16> out) {
    // Filled from the back, lowest nibble first: 0x2F puts 'f' at 15, '2' at 14 and '0' in the
    // rest.
    for (std::size_t i = out.size(); i-- > 0; model >>= 4) out[i] = kDigits[model & 0xF];
}

std::string short_hex(std::uint64_t value) {
    std::string text;
    // The body runs once even for 0, which gives "0" instead of empty text.
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::string model_hex(std::uint64_t model) {
    std::string text(16, '0');
    model_hex_into(model, std::span<char, 16>(text.data(), 16));
    return text;
}

std::string bytes_hex(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Without the cast a negative char would shift to a negative index.
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

}  // namespace rakoda
