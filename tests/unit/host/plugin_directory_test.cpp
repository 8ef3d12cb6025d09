/*
 * Checks that the plugin directory ends in "rakoda" and that its parent folder really exists.
 */
#include "host/plugin_directory.h"

#include <gtest/gtest.h>

namespace rakoda {
namespace {

TEST(PluginDirectory, IsTheModuleFolderJoinedWithRakoda) {
    const std::filesystem::path dir = locate_plugin_directory();
    EXPECT_EQ(dir.filename(), "rakoda");
    EXPECT_TRUE(std::filesystem::exists(dir.parent_path()));
}

}  // namespace
}  // namespace rakoda
