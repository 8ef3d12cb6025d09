// The shipped template is the readable script's syntax tree with short local names: the
// compactor changed no global, field, string or statement and bound no reference to another
// local. And the comparison tells each of those apart.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "script/script_tree.h"

namespace rakoda::test {
namespace {

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CompactedScript, IsTheReadableScriptsTreeWithShortLocalNames) {
    const std::string readable = file_text(RAKODA_UI_SOURCE);
    const std::string shipped = file_text(RAKODA_SHIPPED_SCRIPT);
    ASSERT_LT(shipped.size(), readable.size());
    const std::string tree = normalized_tree(shipped);
    ASSERT_EQ(tree.rfind("does not parse", 0), std::string::npos) << tree;
    EXPECT_TRUE(tree == normalized_tree(readable));  // megabytes of text: no diff printed
}

TEST(CompactedScript, TheTreesDifferWhereACompactorMustNotChangeAnything) {
    const std::string readable =
        "-- two bindings, a global, a field and a string\n"
        "local first = string.rep(\"x\", 2)\n"
        "local second = { field = first }\n"
        "print(first, second.field)\n";
    const struct {
        const char* what;
        const char* compacted;
        bool same;
    } cases[] = {
        {"short names, no layout", "local a=string.rep(\"x\",2)local b={field=a}print(a,b.field)",
         true},
        {"the names swapped", "local b=string.rep(\"x\",2)local a={field=b}print(b,a.field)", true},
        {"a global renamed", "local a=strin.rep(\"x\",2)local b={field=a}print(a,b.field)", false},
        {"a library field renamed", "local a=string.rop(\"x\",2)local b={field=a}print(a,b.field)",
         false},
        {"a table field renamed", "local a=string.rep(\"x\",2)local b={f=a}print(a,b.f)", false},
        {"a string changed", "local a=string.rep(\"y\",2)local b={field=a}print(a,b.field)", false},
        {"a statement dropped", "local a=string.rep(\"x\",2)local b={field=a}", false},
        {"two bindings given one name",
         "local a=string.rep(\"x\",2)local a={field=a}print(a,a.field)", false},
        {"a binding turned global", "local a=string.rep(\"x\",2)local b={field=a}print(c,b.field)",
         false},
    };
    const std::string tree = normalized_tree(readable);
    for (const auto& c : cases)
        EXPECT_EQ(normalized_tree(c.compacted) == tree, c.same) << c.what;
    EXPECT_EQ(normalized_tree("local a = 1 +"),
              "does not parse: Expected identifier when parsing expression, got <eof> at line 1");
}

}  // namespace
}  // namespace rakoda::test
