// Installing the menu script into a laid-out game folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <system_error>

#include "platform/file_fault_injection.h"
#include "support/ui_fixture.h"
#include "ui/ui_command_store.h"
#include "ui/ui_poll.h"

namespace rakoda {
namespace {

namespace fs = std::filesystem;

// Runs install_ui_script on a scratch game folder and checks the script it leaves behind, the
// error it throws and the files it must not touch. Tests start with a script already installed, so
// many save its text first and compare it after a refused install. A typical test alters the
// template or the scripts folder, calls refusal() to install again, then checks the message and
// the folder. The session and block address come from the shared plugin state, which a repeated
// install changes.
class UiInstall : public test::UiFixture {
  protected:
    fs::path template_file() const { return plugin_directory() / "ui" / "rakoda.luau"; }
    fs::path installed() const { return scripts() / "rakoda.luau"; }

    // Turns the outcome into text, so a success and each error message can be checked with the
    // same EXPECT_EQ.
    std::string refusal() {
        try {
            install_ui_script(plugin_directory());
        } catch (const std::exception& error) {
            return error.what();
        }
        return "installed";
    }
    // A template of exactly `size` bytes holding each placeholder once.
    void write_template(std::size_t size) {
        // These two lines take 56 bytes, so `size` must be at least that or resize() would cut
        // into a placeholder. The padding begins a line with dashes, which Luau reads as a
        // comment.
        std::string text = "local a = @STANCE_ADDRESS@\nlocal s = \"@STANCE_SESSION@\"\n";
        text.resize(size, '-');
        test::write_file(template_file(), text);
    }
    bool only_the_installed_script() {
        // Looks at the top level only, and an empty folder passes too, so tests that need the
        // script present or absent check that separately.
        for (const fs::directory_entry& entry : fs::directory_iterator(scripts()))
            if (entry.path() != installed() && entry.path().filename() != ".data") return false;
        return true;
    }
};

TEST_F(UiInstall, StampsTheBlockAddressAndTheSession) {
    const std::string script = test::read_file(installed());
    std::smatch match;
    // The first digit after 0x must not be zero, so neither a null address nor a padded one
    // matches.
    ASSERT_TRUE(std::regex_search(
        script, match,
        std::regex("tonumber\\(\"(0x[1-9a-f][0-9a-f]*)\"\\)")));
    EXPECT_EQ(std::stoull(match[1].str(), nullptr, 16),
              reinterpret_cast<std::uintptr_t>(&state().ui_bridge.block));
    EXPECT_TRUE(std::regex_match(session(), std::regex("[0-9a-f]{16}")));
    EXPECT_NE(script.find("\"" + session() + "\""), std::string::npos);
    EXPECT_EQ(script.find('@'), std::string::npos);
    EXPECT_EQ(state().ui_bridge.command_file_path, scripts() / ".data" / "rakoda.json");
    EXPECT_TRUE(only_the_installed_script());

    // Each half is padded to eight digits: 0x1 gives 00000001 and 0xab gives 000000ab.
    EXPECT_EQ(format_ui_session(0x1, 0xab), "00000001000000ab");
    EXPECT_EQ(format_ui_address(reinterpret_cast<const void*>(std::uintptr_t{0x7f0012a0})),
              "0x7f0012a0");
}

TEST_F(UiInstall, ANewStartRefusesTheCommandsOfTheLastSession) {
    // The command is stored under the first session; after the second install the poll must queue
    // nothing from it.
    write_store({command(1, "front_height_up")});
    const std::string first = session();
    ASSERT_EQ(refusal(), "installed");
    EXPECT_NE(session(), first);
    EXPECT_EQ(state().ui_bridge.last_command_id, 0u);
    poll_ui_commands();
    std::lock_guard lock(state().action_mutex);
    EXPECT_TRUE(state().stance_actions.empty());
}

TEST_F(UiInstall, TakesTemplatesUpTo32KiB) {
    // Exactly the limit is accepted; one byte more is refused and leaves the script from this
    // install in place.
    write_template(kMaxUiTemplateBytes);
    EXPECT_EQ(refusal(), "installed");
    const std::string before = test::read_file(installed());
    write_template(kMaxUiTemplateBytes + 1);
    EXPECT_EQ(refusal(), "UI template exceeds 32 KiB");
    EXPECT_EQ(test::read_file(installed()), before);
}

TEST_F(UiInstall, RefusesAMissingOrDoubledPlaceholderWithoutTouchingTheScript) {
    const std::string before = test::read_file(installed());
    // In turn: no address, the session twice, the address twice.
    for (const char* text : {"local a = 1\nlocal s = \"@STANCE_SESSION@\"\n",
                             "@STANCE_ADDRESS@ \"@STANCE_SESSION@\" \"@STANCE_SESSION@\"",
                             "@STANCE_ADDRESS@ @STANCE_ADDRESS@ @STANCE_SESSION@"}) {
        test::write_file(template_file(), text);
        EXPECT_EQ(refusal(), "UI template placeholder missing/duplicated") << text;
        EXPECT_EQ(test::read_file(installed()), before);
        EXPECT_TRUE(only_the_installed_script());
    }
    // The template still holds the loop's last bad text, so this covers a refusal with no earlier
    // script: none may appear.
    fs::remove(installed());
    EXPECT_EQ(refusal(), "UI template placeholder missing/duplicated");
    EXPECT_FALSE(fs::exists(installed()));
}

TEST_F(UiInstall, RefusesPathsThatAreNotPlainDirectoriesOrFiles) {
    // An ordinary file now stands where the data folder belongs.
    fs::remove_all(scripts() / ".data");
    test::write_file(scripts() / ".data", "");
    fs::remove(installed());
    EXPECT_EQ(refusal(), "UI directory must be an ordinary directory");
    EXPECT_FALSE(fs::exists(installed()));
    EXPECT_TRUE(only_the_installed_script());  // no temporary either
    fs::remove(scripts() / ".data");

    fs::create_directory(installed());
    EXPECT_EQ(refusal(), "UI script is not an ordinary file");
    fs::remove(installed());
    // The link's target must still read "old" afterwards, which shows that nothing was written
    // through the link.
    test::write_file(scripts() / "real.luau", "old");
    fs::create_symlink(scripts() / "real.luau", installed());
    EXPECT_EQ(refusal(), "UI script is not an ordinary file");
    EXPECT_EQ(test::read_file(scripts() / "real.luau"), "old");
    fs::remove(installed());

    // The folder's contents stay complete under the new name, so the link itself is the only
    // reason left to refuse.
    const fs::path moved = temp_ / "scripts.real";
    fs::rename(scripts(), moved);
    fs::create_directory_symlink(moved, scripts());
    EXPECT_EQ(refusal(), "UI directory must be an ordinary directory");
}

TEST_F(UiInstall, ATemplateThatIsNotARegularFileIsNoTemplate) {
    const fs::path shipped = temp_ / "shipped.luau";
    fs::rename(template_file(), shipped);
    const std::string before = test::read_file(installed());
    fs::create_directory(template_file());
    EXPECT_EQ(refusal(), "Install the Rakoda UI template with the plugin");
    fs::remove(template_file());
    fs::create_symlink(shipped, template_file());  // a good template, but through a link
    EXPECT_EQ(refusal(), "Install the Rakoda UI template with the plugin");
    EXPECT_EQ(test::read_file(installed()), before);
}

TEST_F(UiInstall, AFailedRenameKeepsTheOldScriptAndRemovesTheTemporary) {
    const std::string before = test::read_file(installed());
    // Only the next rename fails, so the old script must survive byte for byte with no extra file
    // beside it.
    platform::fail_next_file_operation(platform::FileOperation::rename,
                                       std::make_error_code(std::errc::io_error));
    EXPECT_EQ(refusal(), "Cannot install Rakoda UI script");
    // Disarms the failure in case the install never used it up.
    platform::clear_file_failures();
    EXPECT_EQ(test::read_file(installed()), before);
    EXPECT_TRUE(only_the_installed_script());
}

TEST_F(UiInstall, CreatesTheScriptsFolderButNotItsDataFolder) {
    // This removes the data folder as well; the install brings back only its parent.
    fs::remove_all(scripts());
    EXPECT_EQ(refusal(), "installed");
    EXPECT_TRUE(fs::is_regular_file(installed()));
    EXPECT_FALSE(fs::exists(scripts() / ".data"));

    fs::remove(template_file());
    EXPECT_EQ(refusal(), "Install the Rakoda UI template with the plugin");
}

}  // namespace
}  // namespace rakoda
