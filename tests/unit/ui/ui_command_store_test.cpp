// The command file reader: the one accepted shape, and the first violation's message.

#include "ui/ui_command_store.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/ui_fixture.h"

namespace rakoda {
namespace {

// Sixteen hex digits, the one length accepted for a session.
constexpr const char* kSession = "00c0ffee12345678";

// A valid command with generation 3; cases vary one argument and keep the rest valid.
std::string command_json(std::uint32_t id, const std::string& name = "front_height_up",
                         const std::string& session = kSession) {
    return test::ui_command_json(id, name, 3, session);
}

using test::ui_store_json;

std::string refusal(const std::string& bytes) {
    try {
        parse_ui_command_store(bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // Matches none of the expected messages, so input that is wrongly taken fails the comparison.
    return "accepted";
}

TEST(UiCommandStore, ReadsTheAcceptedShape) {
    EXPECT_TRUE(parse_ui_command_store("{}").empty());
    EXPECT_TRUE(parse_ui_command_store(" \t\r\n{ \"commands\" : [ ] }\n").empty());

    // The fields may come in any order. 4294967295 is the largest 32-bit id. The generation is
    // read as a number from digits of either case, while the session is kept as written, capitals
    // included.
    const std::vector<UiCommand> commands = parse_ui_command_store(
        " { \"commands\" :\n[ { \"command\" : \"air_apply_2\" , \"session\":\"00C0FFEE12345678\","
        "\"id\" : 4294967295 ,\"generation\":\"FfFfFfFf00000001\"} ] } \r\n");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0],
              (UiCommand{4294967295u, 0xffffffff00000001ull, "00C0FFEE12345678", "air_apply_2"}));

    // Ids must rise but may leave gaps, as from 6 to 9.
    const std::vector<UiCommand> three =
        parse_ui_command_store(ui_store_json({command_json(5), command_json(6), command_json(9)}));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2].id, 9u);
    EXPECT_EQ(three[0].generation, 3u);

    // A command name of exactly the permitted length is still taken.
    const std::string longest(kMaxUiStringChars, 'a');
    EXPECT_EQ(parse_ui_command_store(ui_store_json({command_json(1, longest)}))[0].command,
              longest);
}

TEST(UiCommandStore, RefusesEveryViolationWithItsMessage) {
    const std::string s = kSession;
    const std::string g = "\"generation\":\"0000000000000003\"";
    // Completes an object after its id: everything from the generation to the closing brace. The
    // row with the unquoted generation cuts off the first g.size() + 1 characters, the generation
    // and its comma, so that the field is not given twice.
    const std::string rest = g + ",\"session\":\"" + s + "\",\"command\":\"status\"}";
    struct Case {
        std::string bytes;
        std::string message;
    };
    // Rows with two faults show which one wins. "front-" with 60 letters is 66 characters long and
    // contains a "-", yet the length is reported, as is the missing closing quote ahead of the
    // blank in "sta tus". An id of 7.5 is a JSON error, not an id error. Names are case-sensitive,
    // so "Commands" is unknown, and the session rows have 15 digits, 17 digits and a "g" among 16.
    const std::vector<Case> cases = {
        {"", "Invalid UI command JSON"},
        {"  \n", "Invalid UI command JSON"},
        {"[]", "Invalid UI command JSON"},
        {"{\"commands\":{}}", "Invalid UI command JSON"},
        {"{\"commands\":[{}]}", "Invalid UI command JSON"},
        {"{\"commands\":[" + command_json(1) + ",]}", "Invalid UI command JSON"},
        {"{\"commands\":[" + command_json(1) + "]", "Invalid UI command JSON"},
        {"{\"commands\":[" + command_json(1) + "] ", "Invalid UI command JSON"},
        {"{\"id\":1,\"commands\":[]}", "Unknown UI store field"},
        {"{\"Commands\":[]}", "Unknown UI store field"},
        {"{} x", "Trailing UI command bytes"},
        {"{}{}", "Trailing UI command bytes"},
        {ui_store_json({command_json(3), command_json(3)}), "Incomplete/unordered UI command"},
        {ui_store_json({command_json(4), command_json(2)}), "Incomplete/unordered UI command"},
        {ui_store_json({command_json(0)}), "Incomplete/unordered UI command"},
        {"{\"commands\":[{\"id\":1," + g + ",\"session\":\"" + s + "\"}]}",
         "Incomplete/unordered UI command"},
        {"{\"commands\":[{\"id\":007," + rest + "]}", "Invalid UI command id"},
        {"{\"commands\":[{\"id\":\"7\"," + rest + "]}", "Invalid UI command id"},
        {"{\"commands\":[{\"id\":-7," + rest + "]}", "Invalid UI command id"},
        {"{\"commands\":[{\"id\":4294967296," + rest + "]}", "Invalid UI command id"},
        {"{\"commands\":[{\"id\":7.5," + rest + "]}", "Invalid UI command JSON"},
        {ui_store_json({command_json(1, "front-height")}), "Invalid UI command character"},
        {ui_store_json({command_json(1, "front height")}), "Invalid UI command character"},
        {ui_store_json({command_json(1, "\\u0041")}), "Invalid UI command character"},
        {ui_store_json({command_json(1, std::string(65, 'a'))}), "Invalid UI command string"},
        {"{\"commands\":[{\"id\":1,\"command\":\"status", "Invalid UI command string"},
        // Without a closing quote, or too long, before any character is judged.
        {"{\"commands\":[{\"id\":1,\"command\":\"sta tus}]}", "Invalid UI command string"},
        {ui_store_json({command_json(1, "front-" + std::string(60, 'a'))}),
         "Invalid UI command string"},
        {"{\"comm-ands\":[]}", "Invalid UI command character"},
        {ui_store_json({command_json(1, "status", "00c0ffee1234567")}),
         "Invalid UI session/generation"},
        {ui_store_json({command_json(1, "status", "00c0ffee123456789")}),
         "Invalid UI session/generation"},
        {ui_store_json({command_json(1, "status", "00c0ffee1234567g")}),
         "Invalid UI session/generation"},
        {"{\"commands\":[{\"id\":1,\"generation\":3," + rest.substr(g.size() + 1) + "]}",
         "Invalid UI command JSON"},
        {"{\"commands\":[{\"id\":1,\"flavour\":\"x\"," + rest + "]}", "Unknown UI command field"},
        {"{\"commands\":[{\"id\":1,\"id\":2," + rest + "]}", "Duplicate UI command field"},
        {"{\"commands\":[{\"id\":1 \"x\"," + rest + "]}", "Invalid UI command JSON"},
        {"{\"commands\":[{\"id\":1," + g + ",\"session\":\"" + s + "\",\"command\":\"status\"]}",
         "Invalid UI command JSON"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.bytes), c.message) << c.bytes;
}

TEST(UiCommandStore, HoldsAtMost32CommandsAnd16KiB) {
    std::vector<std::string> commands;
    // Starts at 1 because an id of 0 is refused.
    for (unsigned id = 1; id <= 32; ++id) commands.push_back(command_json(id));
    EXPECT_EQ(parse_ui_command_store(ui_store_json(commands)).size(), 32u);
    // Id 33 continues the rising order, so the count is the only fault.
    commands.push_back(command_json(33));
    EXPECT_EQ(refusal(ui_store_json(commands)), "Too many UI commands");

    std::string padded = "{}";
    // Blanks after the closing brace are allowed, so they can fill the file up to the limit
    // without altering its meaning.
    padded.resize(kMaxUiStoreBytes, ' ');
    EXPECT_TRUE(parse_ui_command_store(padded).empty());
    // One blank more is refused for its size, though its content would still be acceptable.
    padded.push_back(' ');
    EXPECT_EQ(refusal(padded), "UI command file exceeds 16 KiB");
}

TEST(UiHex64, TakesExactlySixteenDigitsOfEitherCase) {
    EXPECT_EQ(parse_ui_hex64("0123456789abcdef"), 0x0123456789abcdefull);
    EXPECT_EQ(parse_ui_hex64("FEDCBA9876543210"), 0xfedcba9876543210ull);
    // The last two are 16 characters long, with a leading blank and with a "0x" prefix. Library
    // conversions such as strtoull accept both forms, so a length check in front of one would let
    // them through.
    for (const char* bad : {"", "123456789abcdef", "0123456789abcdef0", "0123456789abcdeg",
                            " 123456789abcdef", "0x23456789abcdef"})
        EXPECT_THROW(parse_ui_hex64(bad), std::runtime_error) << bad;
}

}  // namespace
}  // namespace rakoda
