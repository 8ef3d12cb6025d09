/*
 * Checks the text form of a profile in both directions: what is written, which variants and older
 * schemas are read, and which message each refusal gives. One complete schema 4 text, kSchema4,
 * serves as the base, and small helpers replace a value or a whole line in it so that a case
 * differs from valid input in a known spot. Much of the weight lies on the order of the checks,
 * since a text with several faults must be refused with the message of the first failing step. The
 * hex, integer and trimming helpers beneath the parser are tested directly as well.
 */
#include "store/profile_format.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/hex_text.h"

namespace rakoda {
namespace {

const VehicleKey kKey{0x1234, "AB 12"};

// The exact text the formatter must produce, including the order of the lines. Several values sit
// on their limits: 200 for the track, -150 for camber, 75 and 120 for the diameters.
constexpr std::string_view kSchema4 =
    "schema=4\n"
    "model=0000000000001234\n"
    "plate_hex=4142203132\n"
    "front_height_mm=-35\n"
    "rear_height_mm=20\n"
    "front_track_width_mm=0\n"
    "rear_track_width_mm=200\n"
    "front_camber_tenths=-150\n"
    "rear_camber_tenths=7\n"
    "front_wheel_diameter_percent=75\n"
    "rear_wheel_diameter_percent=120\n"
    "front_wheel_width_percent=150\n"
    "rear_wheel_width_percent=100\n";

// In the order of the lines above: front before rear for height, track, camber, wheel diameter and
// wheel width.
const StanceSettings kSchema4Settings{-35, 20, 0, 200, -150, 7, 75, 120, 150, 100};

// kSchema4 with the values of some fields replaced.
std::string with_fields(const std::vector<std::pair<std::string_view, std::string_view>>& changes) {
    std::string text(kSchema4);
    for (const auto& [name, value] : changes) {
        // The leading line feed and the "=" tie the match to a whole name. For "model" the match
        // is at 8, and 8 + 5 + 2 = 15 is where its value starts. "schema" has no line feed before
        // it, so find returns npos; npos + 6 + 2 wraps around to 7, which is the index of its
        // value. The name must be one of kSchema4's fields.
        const std::size_t value_start = text.find("\n" + std::string(name) + "=") + name.size() + 2;
        text.replace(value_start, text.find('\n', value_start) - value_start, value);
    }
    return text;
}

std::string with_field(std::string_view name, std::string_view value) {
    return with_fields({{name, value}});
}

// kSchema4 with one line replaced by another.
std::string with_line_replaced(std::string_view name, std::string_view line) {
    std::string text(kSchema4);
    // Adding 1 steps over the line feed to the start of the line. For "schema" the npos result
    // wraps to 0, the start of the text. The line feed that ends the old line stays, so the
    // replacement is passed without one.
    const std::size_t start = text.find("\n" + std::string(name) + "=") + 1;
    text.replace(start, text.find('\n', start) - start, line);
    return text;
}

TEST(HexText, LowercaseFixedWidthModelAndPlateBytes) {
    EXPECT_EQ(model_hex(0), "0000000000000000");
    EXPECT_EQ(model_hex(0xABCDEF12), "00000000abcdef12");
    EXPECT_EQ(model_hex(0xFEDCBA9876543210), "fedcba9876543210");
    EXPECT_EQ(bytes_hex(""), "");
    EXPECT_EQ(bytes_hex("AB 12"), "4142203132");
    // The length is given explicitly because the text begins with a zero byte, where a plain C
    // string would already end.
    EXPECT_EQ(bytes_hex(std::string_view("\x00\xff\x0a", 3)), "00ff0a");
}

TEST(FormatProfile, WritesSchema4AndRoundTripsByteForByte) {
    const std::string text = format_profile(kKey, kSchema4Settings);
    EXPECT_EQ(text, kSchema4);
    const StanceSettings parsed = parse_profile(text, kKey);
    EXPECT_EQ(parsed, kSchema4Settings);
    // Writing the parsed settings again must give the same bytes, so no value changes its form on
    // the way through.
    EXPECT_EQ(format_profile(kKey, parsed), text);
}

TEST(ParseProfile, LayoutVariantsReadLikeThePlainForm) {
    // The same text with CR LF line ends; the carriage return is trimmed as a blank at the end of
    // each line.
    std::string crlf;
    for (const char c : kSchema4) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // Mixes blank lines, blanks around names and values, and a wheel field moved up to second
    // place. Numbers may carry leading zeros: -035 reads as -35, 007 as 7 and -0 as 0. The schema
    // value has no such freedom, as "04" is refused further down.
    const std::string spaced =
        "\n  \t\r\n"
        " schema = 4 \n"
        "rear_wheel_width_percent\t=\t100\r\n"
        "model= 0000000000001234\n"
        "\n"
        "plate_hex =4142203132\n"
        "front_height_mm=-035\n"
        "rear_height_mm=0020\n"
        "front_track_width_mm=-0\n"
        "rear_track_width_mm=200\n"
        "front_camber_tenths=-150\n"
        "rear_camber_tenths=007\n"
        "front_wheel_diameter_percent=75\n"
        "rear_wheel_diameter_percent=120\n"
        "front_wheel_width_percent=150\n"
        "   \n";
    for (const std::string& text : {crlf, spaced}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_profile(text, kKey), kSchema4Settings);
    }
}

TEST(ParseProfile, OlderSchemasFillWhatTheyDoNotStore) {
    const std::string identity = "model=0000000000001234\nplate_hex=4142203132\n";
    // Schema 1 has a single height and a single track width, each applied to both axles: -35
    // becomes front and rear height, 20 front and rear track. Camber is filled with 0 and the
    // wheel percentages with 100.
    const StanceSettings legacy =
        parse_profile("schema=1\n" + identity + "height_mm=-35\ntrack_width_mm=20\n", kKey);
    EXPECT_EQ(legacy, (StanceSettings{-35, -35, 20, 20, 0, 0, 100, 100, 100, 100}));

    // Schema 2 stores the axles separately but no camber; schema 3 adds the camber, and both still
    // leave the wheels at 100.
    const std::string axles =
        "front_height_mm=1\nrear_height_mm=2\nfront_track_width_mm=3\nrear_track_width_mm=4\n";
    EXPECT_EQ(parse_profile("schema=2\n" + identity + axles, kKey),
              (StanceSettings{1, 2, 3, 4, 0, 0, 100, 100, 100, 100}));
    EXPECT_EQ(parse_profile("schema=3\n" + identity + axles +
                                "front_camber_tenths=-5\nrear_camber_tenths=6\n",
                            kKey),
              (StanceSettings{1, 2, 3, 4, -5, 6, 100, 100, 100, 100}));
}

TEST(ParseProfile, DiametersBetween121And150AreReadAs120) {
    // The two ends and the middle of the range that is lowered to 120 instead of being refused.
    // 151 lies outside it and fails the bounds check, as the refusal table shows.
    for (const char* value : {"121", "135", "150"}) {
        SCOPED_TRACE(value);
        const StanceSettings front =
            parse_profile(with_field("front_wheel_diameter_percent", value), kKey);
        EXPECT_EQ(front.front_wheel_diameter_percent, 120);
        const StanceSettings rear =
            parse_profile(with_field("rear_wheel_diameter_percent", value), kKey);
        EXPECT_EQ(rear.rear_wheel_diameter_percent, 120);
    }
}

// One text that must be refused, with the exact message; name serves the trace output.
struct Refusal {
    const char* name;
    std::string text;
    std::string message;
    bool bounds = false;  // raised by the bounds check as std::invalid_argument
};

TEST(ParseProfile, RefusesWithTheFirstFailingStepsMessage) {
    const std::string identity = "model=0000000000001234\nplate_hex=4142203132\n";
    const std::string axles =
        "front_height_mm=1\nrear_height_mm=2\nfront_track_width_mm=3\nrear_track_width_mm=4\n";
    // Many rows hold two faults to pin the order: the whole text is checked for binary content,
    // then the lines in file order, then the presence of the identity, then values, identity match
    // and bounds. Some rows keep the number of fields right and swap in another known name.
    // "schema 3 without camber", for one, has 1 + 2 + 4 + 2 = 9 fields, as many as a complete
    // schema 3, so a count alone would not catch it.
    const Refusal refusals[] = {
        {"empty", "", "Empty, truncated or binary profile"},
        {"no final line feed", std::string(kSchema4.substr(0, kSchema4.size() - 1)),
         "Empty, truncated or binary profile"},
        {"zero byte", with_field("rear_height_mm", std::string("2\0", 2)),
         "Empty, truncated or binary profile"},
        {"line without equals", with_line_replaced("rear_height_mm", "rear_height_mm 20"),
         "Malformed profile line"},
        {"unknown field", with_line_replaced("rear_height_mm", "Rear_height_mm=20"),
         "Unknown profile field: Rear_height_mm"},
        {"empty name", with_line_replaced("rear_height_mm", " = 20"), "Unknown profile field: "},
        {"duplicate", std::string(kSchema4) + "model=0000000000001234\n",
         "Duplicate profile field: model"},
        {"no plate", "schema=4\nmodel=0000000000001234\n" + axles,
         "Incomplete profile identity/schema"},
        {"legacy mixed", "schema=1\n" + identity + "height_mm=1\nfront_height_mm=2\n",
         "Incomplete or mixed legacy profile"},
        {"legacy extra",
         "schema=1\n" + identity + "height_mm=1\ntrack_width_mm=2\nfront_height_mm=2\n",
         "Incomplete or mixed legacy profile"},
        {"schema 5", with_field("schema", "5"), "Unsupported profile schema"},
        {"schema 04", with_field("schema", "04"), "Unsupported profile schema"},
        {"schema empty", with_field("schema", ""), "Unsupported profile schema"},
        {"schema 2 with camber", "schema=2\n" + identity + axles + "front_camber_tenths=0\n",
         "Incomplete or mixed independent-axle profile"},
        {"schema 4 missing axle field", with_line_replaced("front_track_width_mm", "height_mm=0"),
         "Incomplete or mixed independent-axle profile"},
        {"schema 3 without camber",
         "schema=3\n" + identity + axles + "height_mm=0\ntrack_width_mm=0\n",
         "Incomplete camber profile"},
        {"schema 4 without a wheel field",
         with_line_replaced("rear_wheel_width_percent", "height_mm=100"),
         "Incomplete wheel dimensions profile"},
        {"other plate", with_field("plate_hex", "4142203133"),
         "Profile identity does not match model and plate"},
        {"binary before a malformed line",
         "rear_height_mm 20\n" + std::string(kSchema4) + '\0' + '\n',
         "Empty, truncated or binary profile"},
        {"lines in file order: duplicate first", "schema=4\nschema=4\nRear=1\n",
         "Duplicate profile field: schema"},
        {"lines in file order: unknown first", "Rear=1\nschema=4\nschema=4\n",
         "Unknown profile field: Rear"},
        {"malformed line before missing identity", "schema=4\nx\n", "Malformed profile line"},
        {"missing identity before schema", "schema=9\nmodel=0000000000001234\n",
         "Incomplete profile identity/schema"},
        {"values before identity",
         with_fields({{"plate_hex", "4142203133"}, {"rear_height_mm", "x"}}),
         "Invalid integer field: rear_height_mm"},
        {"legacy values before identity",
         "schema=1\nmodel=0000000000001235\nplate_hex=4142203132\nheight_mm=a\n"
         "track_width_mm=0\n",
         "Invalid integer field: height_mm"},
        {"identity before bounds",
         with_fields({{"model", "0000000000001235"}, {"rear_height_mm", "201"}}),
         "Profile identity does not match model and plate"},
        {"diameter 151", with_field("front_wheel_diameter_percent", "151"),
         "Profile wheel diameter outside 75..120 percent", true},
        {"height 201", with_field("rear_height_mm", "201"),
         "Profile axle adjustment outside -200..200 mm", true},
    };
    // invalid_argument derives from logic_error, not runtime_error, so the two handlers cannot
    // overlap and each can hold the bounds flag against the type thrown.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        try {
            parse_profile(r.text, kKey);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(r.bounds) << e.what();
            EXPECT_EQ(e.what(), r.message);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(r.bounds) << e.what();
            EXPECT_EQ(e.what(), r.message);
        }
    }
}

TEST(ParseProfile, IdentityIsComparedByteForByte) {
    // Letters in both hex forms, so a case-insensitive comparison would accept the text.
    const VehicleKey key{0xABCDEF12, "ZY"};
    const std::string text = format_profile(key, StanceSettings{});
    // Stops the test if the lowercase forms are absent; the replacement below would then search in
    // vain and throw out_of_range.
    ASSERT_NE(text.find("model=00000000abcdef12\nplate_hex=5a59\n"), std::string::npos);
    EXPECT_EQ(parse_profile(text, key), StanceSettings{});
    for (const auto& [from, to] : {std::pair{"abcdef12", "ABCDEF12"}, std::pair{"5a59", "5A59"}}) {
        SCOPED_TRACE(to);
        std::string upper = text;
        // Changes the case of one of the two fields at a time, so each comparison is tested alone.
        // Both forms have equal length, and the rest of the text stays where it was.
        upper.replace(upper.find(from), std::string_view(from).size(), to);
        try {
            parse_profile(upper, key);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Profile identity does not match model and plate");
        }
    }
}

TEST(ParseProfile, IdentityOfAnotherVehicleIsRefused) {
    const std::string text = format_profile(kKey, StanceSettings{});
    // One key differs in the model by one, the other in the plate by its inner blank: "AB 12" and
    // "AB12" are two vehicles.
    for (const VehicleKey& other : {VehicleKey{0x1235, "AB 12"}, VehicleKey{0x1234, "AB12"}}) {
        EXPECT_THROW(
            {
                try {
                    parse_profile(text, other);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Profile identity does not match model and plate");
                    throw;
                }
            },
            std::runtime_error);
    }
}

TEST(ParseProfileInteger, AcceptsOnlyPlainSigned32BitDecimals) {
    const struct {
        const char* text;
        std::int32_t value;
    } accepted[] = {{"0", 0},
                    {"-0", 0},
                    {"007", 7},
                    {"-2147483648", -2147483648LL},
                    {"2147483647", 2147483647},
                    {"000000000000000000002147483647", 2147483647}};
    for (const auto& a : accepted) {
        SCOPED_TRACE(a.text);
        EXPECT_EQ(parse_profile_integer(a.text, "front_height_mm"), a.value);
    }
    // " 1" is refused here although "= 100" is fine in a profile line: blanks are trimmed before
    // the value gets this far. The two ten-digit numbers lie one step beyond either end of the
    // 32-bit range.
    for (const char* text : {"", "-", "+10", "1 0", " 1", "1-", "--1", "1a", "0x10", "2147483648",
                             "-2147483649", "99999999999999999999999"}) {
        SCOPED_TRACE(text);
        try {
            parse_profile_integer(text, "front_height_mm");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid integer field: front_height_mm");
        }
    }
}

TEST(ParseProfile, InvalidIntegersAreNamedInReadingOrder) {
    // In the missing wheel field row, an offset found in kSchema4 is valid for the edited text
    // because the edit lies further down; 19 is the length of "front_height_mm=-35". That row
    // shows axle values being read before the wheel fields are looked for. In the legacy row the
    // track is named, though the height stands first in the text.
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"plus sign", with_field("front_height_mm", "+10"),
         "Invalid integer field: front_height_mm"},
        {"inner space", with_field("front_height_mm", "1 0"),
         "Invalid integer field: front_height_mm"},
        {"empty value", with_field("front_height_mm", ""),
         "Invalid integer field: front_height_mm"},
        {"axle value before a missing wheel field",
         with_line_replaced("rear_wheel_width_percent", "height_mm=100")
             .replace(kSchema4.find("front_height_mm=-35"), 19, "front_height_mm=z"),
         "Invalid integer field: front_height_mm"},
        {"legacy track before height",
         "schema=1\nmodel=0000000000001234\nplate_hex=4142203132\nheight_mm=a\n"
         "track_width_mm=b\n",
         "Invalid integer field: track_width_mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse_profile(c.text, kKey);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ParseProfile, OfSeveralInvalidValuesTheFirstReadIsNamed) {
    // The reading order, unlike the written order of the lines.
    const std::vector<std::string_view> order = {"rear_track_width_mm",
                                                 "front_track_width_mm",
                                                 "rear_height_mm",
                                                 "front_height_mm",
                                                 "front_camber_tenths",
                                                 "rear_camber_tenths",
                                                 "front_wheel_diameter_percent",
                                                 "rear_wheel_diameter_percent",
                                                 "front_wheel_width_percent",
                                                 "rear_wheel_width_percent"};
    // Each round makes the field at first and all fields after it invalid, and leaves the earlier
    // ones valid. With first = 0 all ten are bad and rear_track_width_mm must be named; with first
    // = 9 only rear_wheel_width_percent is left. Together the rounds fix the complete order, so a
    // reordering of the reads in the parser fails here.
    for (std::size_t first = 0; first < order.size(); ++first) {
        std::vector<std::pair<std::string_view, std::string_view>> invalid;
        for (std::size_t i = first; i < order.size(); ++i) invalid.emplace_back(order[i], "x");
        SCOPED_TRACE(order[first]);
        try {
            parse_profile(with_fields(invalid), kKey);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Invalid integer field: " + std::string(order[first]));
        }
    }
}

TEST(TrimBlanks, RemovesSpaceTabAndCarriageReturnAtBothEnds) {
    EXPECT_EQ(trim_blanks(" \t\ra b\r\t "), "a b");
    EXPECT_EQ(trim_blanks(" \t\r"), "");
    // A line feed is not a blank here; it separates lines and stays.
    EXPECT_EQ(trim_blanks("\na\n"), "\na\n");
}

}  // namespace
}  // namespace rakoda
