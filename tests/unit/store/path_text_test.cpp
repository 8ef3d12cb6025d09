// Paths as text with their roots kept: drives, shares, long-path prefixes and POSIX roots, in
// both styles on every build.

#include "store/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace rakoda {
namespace {

TEST(PathText, RootsAreRecognisedWhole) {
    const struct {
        const char* path;
        // No value means a root that is cut short, such as a server without a share. That differs
        // from 0, which is a plain relative path.
        std::optional<std::size_t> root;
    } cases[] = {
        {R"(\\server\share\game\x.dll)", 15},
        {R"(\\server\share)", 14},
        {R"(//server/share/game)", 15},
        {R"(\\?\C:\game\x.dll)", 7},
        {R"(\\?\UNC\server\share\game)", 21},
        {R"(\\?\unc\server\share)", 20},
        {R"(\\.\Volume{1234}\game)", 17},
        {R"(C:\game)", 3},
        {R"(C:game)", 2},
        {"/game/plugins", 1},
        {"//", 2},
        {"///x", 3},
        {"game/plugins", 0},
        {R"(\\server)", std::nullopt},
        {R"(\\server\)", std::nullopt},
        {R"(\\?\UNC\server)", std::nullopt},
        {R"(\\?\)", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_root_length(c.path, PathStyle::windows), c.root) << c.path;
}

TEST(PathText, FullyQualifiedPathsNameOnePlace) {
    for (const char* yes : {R"(C:\x)", R"(\\server\share\x)", R"(\\?\C:\x)", R"(//server/share)"})
        EXPECT_TRUE(is_fully_qualified(yes, PathStyle::windows)) << yes;
    // C:x depends on the current directory of the drive and \x on the current drive, so neither
    // names one fixed place. UNC without its long-path prefix is just a relative directory name.
    for (const char* no : {R"(UNC\server\share\x)", R"(C:x)", R"(\x)", "x", R"(\\server)", ""})
        EXPECT_FALSE(is_fully_qualified(no, PathStyle::windows)) << no;
    EXPECT_TRUE(is_fully_qualified("/x", PathStyle::posix));
    // In the POSIX style this is a relative file name that happens to contain a colon and a
    // backslash.
    EXPECT_FALSE(is_fully_qualified(R"(C:\x)", PathStyle::posix));
}

TEST(PathText, ParentKeepsTheRoot) {
    const struct {
        const char* file;
        const char* parent;
    } cases[] = {
        {R"(C:\game\plugins\x.asi)", R"(C:\game\plugins)"},
        {"/game/plugins/librakoda.so", "/game/plugins"},
        {R"(C:\game\plugins\\x.asi)", R"(C:\game\plugins)"},
        {R"(C:\x.asi)", R"(C:\)"},
        {"/x.so", "/"},
        {"x.so", ""},
        {R"(\\server\share\plugins\rakoda)", R"(\\server\share\plugins)"},
        {R"(\\server\share\rakoda)", R"(\\server\share\)"},
        {R"(\\server\share\)", R"(\\server\share\)"},
        {R"(\\?\C:\plugins\rakoda)", R"(\\?\C:\plugins)"},
        {R"(\\?\C:\rakoda)", R"(\\?\C:\)"},
        {R"(\\?\UNC\server\share\rakoda)", R"(\\?\UNC\server\share\)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parent_directory(c.file, PathStyle::windows).string(), c.parent) << c.file;
}

TEST(PathText, NormalFormKeepsTheRootAndRefusesACutOne) {
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {R"(\\server\share\game\.\plugins\\rakoda\profiles\)",
         R"(\\server\share\game\plugins\rakoda\profiles)"},
        {R"(\\server\share\..\..\profiles)", R"(\\server\share\profiles)"},
        {R"(//server/share/a/../b)", R"(\\server\share\b)"},
        {R"(\\?\C:\game\plugins\..\rakoda\profiles)", R"(\\?\C:\game\rakoda\profiles)"},
        {R"(\\?\UNC\server\share\x\..\profiles)", R"(\\?\UNC\server\share\profiles)"},
        {R"(C:/game//plugins/./rakoda/)", R"(C:\game\plugins\rakoda)"},
        {R"(C:\..\profiles)", R"(C:\profiles)"},
        {R"(C:\)", R"(C:\)"},
        {"/tmp//a/./b/../c/", R"(\tmp\a\c)"},
        {"/..", R"(\)"},
        {"a/../..", ".."},
        {"a/..", "."},
    };
    for (const auto& c : cases) {
        const std::optional<std::filesystem::path> normal =
            normalize_lexically(c.path, PathStyle::windows);
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(normal.has_value()) << c.path;
        EXPECT_EQ(normal->string(), c.normal) << c.path;
    }
    // With a cut root it is unclear where the names begin, so no path is returned at all.
    for (const char* cut : {R"(\\server)", R"(\\?\UNC\server\)", R"(\\?\)"})
        EXPECT_FALSE(normalize_lexically(cut, PathStyle::windows).has_value()) << cut;
}

// In the POSIX style "\\" is an ordinary file-name character and "//" no share.
TEST(PathText, PosixStyleSeparatesOnSlashesOnly) {
    // value() throws when there is no result, which fails the test instead of reading an empty
    // optional.
    const auto normal = [](const char* path) {
        return normalize_lexically(path, PathStyle::posix).value().string();
    };
    EXPECT_EQ(normal("/x//./a/b/../c/"), "/x/a/c");
    // The doubled slash collapses and share is removed like an ordinary directory; in the Windows
    // style it belongs to the root and would stay.
    EXPECT_EQ(normal("//server/share/../x"), "/server/x");
    EXPECT_EQ(normal("/x/a\\b"), "/x/a\\b");
    EXPECT_EQ(normal("C:/x"), "C:/x");
    // a\b.so is one name here; splitting at the backslash would give a directory below /game.
    EXPECT_EQ(parent_directory("/game/a\\b.so", PathStyle::posix).string(), "/game");
    EXPECT_EQ(parent_directory("/x.so", PathStyle::posix).string(), "/");
    // A drive letter is no root in this style, so the length is 0, as for a relative path.
    EXPECT_EQ(path_root_length("C:\\x", PathStyle::posix), 0u);
}

}  // namespace
}  // namespace rakoda
