/*
 * Converts stance settings to name=value lines and back. Writing walks one table of fields;
 * reading splits the text into a map, lets the schema decide which fields must be there, converts
 * the integers, then compares the identity, migrates old diameters and checks the bounds. The map
 * holds views into the caller's bytes, which must outlive it. A profile is taken whole or not at
 * all: a missing, surplus, repeated or unknown field raises.
 */
#include "store/profile_format.h"

#include <array>
#include <limits>
#include <map>
#include <stdexcept>

#include "store/hex_text.h"

namespace rakoda {
namespace {

// Ties a name in the text to the member it fills, so writing, name checks and reading share one
// definition.
struct IntegerField {
    std::string_view name;
    std::int32_t StanceSettings::*member;
};

constexpr IntegerField kFrontHeight{"front_height_mm", &StanceSettings::front_height_mm};
constexpr IntegerField kRearHeight{"rear_height_mm", &StanceSettings::rear_height_mm};
constexpr IntegerField kFrontTrack{"front_track_width_mm", &StanceSettings::front_track_width_mm};
constexpr IntegerField kRearTrack{"rear_track_width_mm", &StanceSettings::rear_track_width_mm};
constexpr IntegerField kFrontCamber{"front_camber_tenths", &StanceSettings::front_camber_tenths};
constexpr IntegerField kRearCamber{"rear_camber_tenths", &StanceSettings::rear_camber_tenths};
constexpr IntegerField kFrontDiameter{"front_wheel_diameter_percent",
                                      &StanceSettings::front_wheel_diameter_percent};
constexpr IntegerField kRearDiameter{"rear_wheel_diameter_percent",
                                     &StanceSettings::rear_wheel_diameter_percent};
constexpr IntegerField kFrontWidth{"front_wheel_width_percent",
                                   &StanceSettings::front_wheel_width_percent};
constexpr IntegerField kRearWidth{"rear_wheel_width_percent",
                                  &StanceSettings::rear_wheel_width_percent};

// The order of the written text.
constexpr std::array kWrittenFields = {kFrontHeight, kRearHeight,    kFrontTrack,   kRearTrack,
                                       kFrontCamber, kRearCamber,    kFrontDiameter, kRearDiameter,
                                       kFrontWidth,  kRearWidth};

// Reading order, which decides the field named when several are invalid.
constexpr std::array kAxleFields = {kRearTrack, kFrontTrack, kRearHeight, kFrontHeight};
constexpr std::array kCamberFields = {kFrontCamber, kRearCamber};
constexpr std::array kWheelFields = {kFrontDiameter, kRearDiameter, kFrontWidth, kRearWidth};

constexpr std::string_view kSchema = "schema";
constexpr std::string_view kModel = "model";
constexpr std::string_view kPlate = "plate_hex";
// Schema 1 has one height and one track width, which read_legacy copies to both axles.
constexpr std::string_view kLegacyHeight = "height_mm";
constexpr std::string_view kLegacyTrack = "track_width_mm";

// Both ends are included: 121 and 150 are replaced, while 151 goes unchanged to
// check_stance_bounds.
constexpr std::int32_t kMigratedDiameterLow = 121;
constexpr std::int32_t kMigratedDiameterHigh = 150;

using FieldMap = std::map<std::string_view, std::string_view>;

// Accepts a name that some schema uses, not necessarily the one being read. A height_mm line in a
// schema 4 text passes here and is caught later by the field count or the presence checks.
bool is_known_field(std::string_view name) {
    for (const std::string_view known : {kSchema, kModel, kPlate, kLegacyHeight, kLegacyTrack})
        if (name == known) return true;
    for (const IntegerField& field : kWrittenFields)
        if (name == field.name) return true;
    return false;
}

template <typename Fields>
bool has_all(const FieldMap& fields, const Fields& wanted) {
    for (const IntegerField& field : wanted)
        if (!fields.contains(field.name)) return false;
    return true;
}

// Callers run has_all on the same list first, so at() finds each name. When a value is invalid,
// fields earlier in the list are already stored in `out`; parse_profile passes a local object, so
// no partial result escapes.
template <typename Fields>
void read_fields(const FieldMap& fields, const Fields& order, StanceSettings& out) {
    for (const IntegerField& field : order)
        out.*field.member = parse_profile_integer(fields.at(field.name), field.name);
}

FieldMap split_fields(std::string_view bytes) {
    FieldMap fields;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        // Trimming also drops a carriage return, so lines ending in CR LF read like those ending
        // in LF.
        const std::string_view line = trim_blanks(bytes.substr(0, end));
        // Without a newline `end` is npos and `end + 1` wraps to 0, which would remove nothing and
        // present the same line again; the whole rest is dropped instead.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (line.empty()) continue;
        // The first equals sign splits the line, and blanks around it do not matter: "schema = 4"
        // gives "schema" and "4". Later equals signs stay in the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) throw std::runtime_error("Malformed profile line");
        const std::string_view name = trim_blanks(line.substr(0, equals));
        const std::string_view value = trim_blanks(line.substr(equals + 1));
        if (!is_known_field(name))
            throw std::runtime_error("Unknown profile field: " + std::string(name));
        // emplace keeps the first entry and reports false for a second one, so a repeated field is
        // refused even when both values agree.
        if (!fields.emplace(name, value).second)
            throw std::runtime_error("Duplicate profile field: " + std::string(name));
    }
    return fields;
}

void read_legacy(const FieldMap& fields, StanceSettings& out) {
    // Five fields are schema, model and plate_hex, which parse_profile has already found, plus the
    // two tested here. The exact count leaves no room for a field of a later schema.
    if (fields.size() != 5 || !fields.contains(kLegacyHeight) || !fields.contains(kLegacyTrack))
        throw std::runtime_error("Incomplete or mixed legacy profile");
    const std::int32_t track = parse_profile_integer(fields.at(kLegacyTrack), kLegacyTrack);
    const std::int32_t height = parse_profile_integer(fields.at(kLegacyHeight), kLegacyHeight);
    out.front_height_mm = out.rear_height_mm = height;
    out.front_track_width_mm = out.rear_track_width_mm = track;
}

void read_independent_axles(const FieldMap& fields, std::string_view schema, StanceSettings& out) {
    std::size_t expected_count = 0;
    // The counts include the three identity and schema fields: with four axle fields that makes 7,
    // two cambers raise it to 9 and four wheel fields to 13. A new field needs a new count here.
    if (schema == "2") {
        expected_count = 7;
    } else if (schema == "3") {
        expected_count = 9;
    } else if (schema == "4") {
        expected_count = 13;
    } else {
        throw std::runtime_error("Unsupported profile schema");
    }
    if (fields.size() != expected_count || !has_all(fields, kAxleFields))
        throw std::runtime_error("Incomplete or mixed independent-axle profile");
    // Members that the schema does not carry stay as they are in the result parse_profile created.
    const bool has_camber = schema != "2";
    if (has_camber && !has_all(fields, kCamberFields))
        throw std::runtime_error("Incomplete camber profile");

    read_fields(fields, kAxleFields, out);
    if (has_camber) read_fields(fields, kCamberFields, out);
    if (schema == "4") {
        if (!has_all(fields, kWheelFields))
            throw std::runtime_error("Incomplete wheel dimensions profile");
        read_fields(fields, kWheelFields, out);
    }
}

// Older builds allowed larger wheels; they are read as the largest diameter now supported.
void migrate_diameter(std::int32_t& diameter) {
    if (diameter >= kMigratedDiameterLow && diameter <= kMigratedDiameterHigh)
        diameter = kDiameterMaxPercent;
}

}  // namespace

// Returns a view into `text`, empty when there are only blanks. For " \t12\r" the first kept index
// is 2 and the last is 3, giving the two characters "12".
std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Collects the magnitude in 64 bits and applies the sign last, because the negative range reaches
// one further. "-2147483648" is accepted, while the same digits without the sign exceed kHighest
// and raise. A lone "-" and "+5" are refused; "007" gives 7.
std::int32_t parse_profile_integer(std::string_view value, std::string_view field_name) {
    const bool negative = !value.empty() && value.front() == '-';
    std::string_view digits = value.substr(negative ? 1 : 0);
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    bool valid = !digits.empty();
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > -kLowest) {  // stop before the 64-bit sum could overflow too
            valid = false;
            break;
        }
    }
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (!valid || result > kHighest)
        throw std::runtime_error("Invalid integer field: " + std::string(field_name));
    return static_cast<std::int32_t>(result);
}

// Writes three leading lines and the ten table fields, the 13 that the reader demands for schema
// 4. The newline after the last field is required too, since parse_profile takes its absence as
// truncation.
std::string format_profile(const VehicleKey& key, const StanceSettings& settings) {
    std::string text = "schema=4\n";
    text += "model=" + model_hex(key.model) + "\n";
    text += "plate_hex=" + bytes_hex(key.plate) + "\n";
    for (const IntegerField& field : kWrittenFields) {
        text += field.name;
        text += '=';
        text += std::to_string(settings.*field.member);
        text += '\n';
    }
    return text;
}

StanceSettings parse_profile(std::string_view bytes, const VehicleKey& key) {
    // Emptiness is tested first because back() on an empty view is undefined. The final newline
    // exposes a cut-off number: a text ending in "=10" might have been "=100".
    if (bytes.empty() || bytes.back() != '\n' || bytes.find('\0') != std::string_view::npos)
        throw std::runtime_error("Empty, truncated or binary profile");
    const FieldMap fields = split_fields(bytes);
    if (!fields.contains(kSchema) || !fields.contains(kModel) || !fields.contains(kPlate))
        throw std::runtime_error("Incomplete profile identity/schema");

    StanceSettings result;
    const std::string_view schema = fields.at(kSchema);
    // The schema is compared as text, so "01" is not schema 1 and ends up refused as unsupported.
    if (schema == "1") {
        read_legacy(fields, result);
    } else {
        read_independent_axles(fields, schema, result);
    }

    // The expected texts come from the same functions that format_profile uses and must match
    // exactly. The key therefore has to be normalized: a lower-case plate would give different
    // hexadecimal digits.
    if (fields.at(kModel) != model_hex(key.model) || fields.at(kPlate) != bytes_hex(key.plate))
        throw std::runtime_error("Profile identity does not match model and plate");
    // Runs for every schema and before the bounds check, so a stored diameter of 130 is lowered to
    // kDiameterMaxPercent before it is judged.
    migrate_diameter(result.front_wheel_diameter_percent);
    migrate_diameter(result.rear_wheel_diameter_percent);
    check_stance_bounds(result);
    return result;
}

}  // namespace rakoda
