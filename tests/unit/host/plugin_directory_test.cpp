#include "host/plugin_directory.h"

#include <gtest/gtest.h>

namespace rakoda {
namespace {

TEST(PluginDirectory, ParentOfTheModuleFile) {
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
    };
    for (const auto& c : cases) EXPECT_EQ(parent_directory(c.file).string(), c.parent) << c.file;
}

TEST(PluginDirectory, IsTheModuleFolderJoinedWithRakoda) {
    const std::filesystem::path dir = locate_plugin_directory();
    EXPECT_EQ(dir.filename(), "rakoda");
    EXPECT_TRUE(std::filesystem::exists(dir.parent_path()));
}

}  // namespace
}  // namespace rakoda
