// The built plugin unloads on dlclose like any library, and a new load of the same file starts
// from a fresh state; a relative load still finds the plugin's data folder.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sim/host/game_folder.h"
#include "sim/host/menu_script_host.h"
#include "sim/host/plugin_library.h"
#include "sim/host/stand_in_host.h"

namespace {

namespace fs = std::filesystem;

// Whether the process maps `file` (an absolute path without links) anywhere.
bool mapped(const fs::path& file) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const std::string name = file.string();
    while (std::getline(maps, line))
        if (line.size() >= name.size() &&
            line.compare(line.size() - name.size(), name.size(), name) == 0)
            return true;
    return false;
}

// Symbols of `file` bound STB_GNU_UNIQUE: the loader never unloads a library that defines one
// the process has bound to, so whether dlclose unloads depends on which copy loaded first.
std::vector<std::string> gnu_unique_symbols(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff,
                sections.size() * sizeof(Elf64_Shdr));
    std::vector<std::string> unique;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_SYMTAB && section.sh_type != SHT_DYNSYM) continue;
        const char* names = bytes.data() + sections[section.sh_link].sh_offset;
        for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof(symbol));
            if (ELF64_ST_BIND(symbol.st_info) == STB_GNU_UNIQUE)
                unique.emplace_back(names + symbol.st_name);
        }
    }
    return unique;
}

TEST(PluginLibraryFile, DefinesNoGnuUniqueSymbol) {
    EXPECT_EQ(gnu_unique_symbols(RAKODA_PLUGIN_FILE), std::vector<std::string>{});
}

class PluginUnloading : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = vornsim::make_temp_directory("rakoda-e2e-unload");
        folder_ = std::make_unique<vornsim::GameFolder>(temp_, RAKODA_PLUGIN_FILE, RAKODA_DATA_DIR);
        file_ = fs::canonical(folder_->plugin_file());
    }
    void TearDown() override { fs::remove_all(temp_); }

    fs::path temp_;
    std::unique_ptr<vornsim::GameFolder> folder_;
    fs::path file_;
};

TEST_F(PluginUnloading, DlcloseUnloadsAndTheNextLoadStartsFresh) {
    vornsim::MenuScriptHost menu(folder_->scripts(), nullptr);
    {
        vornsim::StandInHost host;
        vornsim::PluginLibrary plugin(file_);
        vornsim::abi::PluginInfo info{};
        ASSERT_EQ(plugin.init(host.api(), &info), 0);
        EXPECT_TRUE(mapped(file_));
        ASSERT_TRUE(menu.load());
        ASSERT_TRUE(menu.send("air"));
        host.tick(0.02);
        ASSERT_EQ(menu.state_field("status"), "Unknown UI command ignored.");
        plugin.shutdown(host.api());
        // Shutdown moves the generation on and keeps the status text.
        EXPECT_EQ(menu.state_field("generation_low"), "1");
    }
    EXPECT_FALSE(mapped(file_));

    vornsim::StandInHost host;
    vornsim::PluginLibrary plugin(file_);
    vornsim::abi::PluginInfo info{};
    ASSERT_EQ(plugin.init(host.api(), &info), 0);
    ASSERT_TRUE(menu.load());
    EXPECT_EQ(menu.state_field("status"), "Ready. F6 opens Rakoda.");
    EXPECT_EQ(menu.state_field("generation"), "0000000000000000");
    EXPECT_EQ(menu.state_field("last_command_id"), "0");
    plugin.shutdown(host.api());
}

TEST_F(PluginUnloading, AnUnloadWithoutShutdownLeavesNothingActiveForTheNextLoad) {
    {
        vornsim::StandInHost host;
        vornsim::PluginLibrary plugin(file_);
        vornsim::abi::PluginInfo info{};
        ASSERT_EQ(plugin.init(host.api(), &info), 0);
    }
    EXPECT_FALSE(mapped(file_));
    vornsim::StandInHost host;
    vornsim::PluginLibrary plugin(file_);
    vornsim::abi::PluginInfo info{};
    EXPECT_EQ(plugin.init(host.api(), &info), 0);  // not 4: the old activation went with the load
    plugin.shutdown(host.api());
}

// Puts the current directory back, whatever the test did.
struct CurrentDirectory {
    fs::path saved = fs::current_path();
    ~CurrentDirectory() { fs::current_path(saved); }
};

TEST_F(PluginUnloading, ARelativeLoadFindsTheDataFolderAfterTheHostChangesDirectory) {
    const CurrentDirectory restore;
    fs::current_path(folder_->root());
    vornsim::PluginLibrary plugin(fs::path("plugins") / file_.filename());
    fs::current_path(fs::path("/"));
    vornsim::StandInHost host;
    vornsim::abi::PluginInfo info{};
    ASSERT_EQ(plugin.init(host.api(), &info), 0);
    for (const vornsim::LogLine& line : host.log())
        EXPECT_EQ(line.text.find("Rakoda UI startup"), std::string::npos) << line.text;
    EXPECT_TRUE(fs::is_regular_file(folder_->scripts() / "rakoda.luau"));
    plugin.shutdown(host.api());
}

}  // namespace
