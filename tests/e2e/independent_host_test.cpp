// A host written from the published table layouts alone, without the project's headers: it
// loads the built plugin with dlopen and checks return codes, the info record and log lines.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Plays the host's side of the plugin interface from raw offsets: a Table of callbacks goes to the
// init and shutdown symbols of a freshly copied library. The callbacks get a Recorder back through
// their user pointer, note logs and registrations in it, and answer as its scripted fields say.
// Each test then compares return codes, the 56-byte info buffer and the recorded calls. The
// Recorder has to outlive the plugin's active time, because the callbacks write through a plain
// pointer to it.
struct TextView {
    const char* data;
    std::uint64_t size;
};

using TickFn = void (*)(std::uint64_t, double);

// The two script_tick fields and register_result are set by a test to steer the answers; the other
// fields are written by the callbacks. The defaults describe a host that accepts everything: query
// answers 0 with value 1, and register answers 0.
struct Recorder {
    std::vector<std::pair<std::int32_t, std::string>> log;
    std::int32_t script_tick_result = 0;
    std::uint32_t script_tick_value = 1;
    std::int32_t register_result = 0;
    int registers = 0;
    int unregisters = 0;
    // Starts at 99 so that finding 0 later proves the plugin passed 0, not that the field was left
    // alone.
    std::uint64_t registered_context = 99;
    TickFn tick = nullptr;
};

extern "C" {
void rec_log(void* user, std::int32_t level, const TextView* text) {
    static_cast<Recorder*>(user)->log.emplace_back(level, std::string(text->data, text->size));
}
std::int32_t rec_register(void* user, TickFn fn, std::uint64_t context, std::uint64_t* handle) {
    auto* r = static_cast<Recorder*>(user);
    ++r->registers;
    r->registered_context = context;
    // A scripted failure still counts the call and keeps the context, but leaves tick null and the
    // caller's handle unwritten.
    if (r->register_result != 0) return r->register_result;
    r->tick = fn;
    *handle = 42;
    return 0;
}
void rec_unregister(void* user, std::uint64_t handle) {
    auto* r = static_cast<Recorder*>(user);
    // Counts only the handle that rec_register gave out, so an unregister with another value shows
    // up as a missing count.
    if (handle == 42) ++r->unregisters;
}
std::int32_t rec_query(void* user, const TextView* name, std::uint32_t* value) {
    auto* r = static_cast<Recorder*>(user);
    if (std::string(name->data, name->size) == "script_tick") {
        *value = r->script_tick_value;
        return r->script_tick_result;
    }
    *value = 0;
    // Any name but script_tick gets a nonzero answer and a zero value.
    return 1;
}
}

// The 88-byte table, written field by field at its published offsets.
struct Table {
    // Zero-filled, so the constructor's early return leaves the four callback slots null. The
    // alignment lets pointers be read in place.
    alignas(8) unsigned char bytes[96]{};

    template <typename T>
    void put(std::size_t offset, T value) {
        // Copying bytes avoids writing a typed value through a pointer into a char array.
        std::memcpy(bytes + offset, &value, sizeof(T));
    }
    // The size takes bytes 0 to 3, version 4 and 5, revision 6 and 7, which puts the user pointer
    // at 8. The four callbacks follow every 8 bytes from 16 to 40. The defaults make a table that
    // init accepts, so a test names just the field it spoils.
    Table(Recorder* r, std::uint32_t size = 88, std::uint16_t version = 1,
          std::uint16_t revision = 1, bool callbacks = true) {
        put<std::uint32_t>(0, size);
        put<std::uint16_t>(4, version);
        put<std::uint16_t>(6, revision);
        put<void*>(8, r);
        if (!callbacks) return;
        put(16, &rec_log);
        put(24, &rec_register);
        put(32, &rec_unregister);
        put(40, &rec_query);
    }
};

using InitFn = std::int32_t (*)(const void*, void*);
using ShutdownFn = void (*)(const void*);

class IndependentHost : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/rakoda-ih.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "plugins");
        fs::create_directories(dir_ / "scripts");
        fs::copy(RAKODA_DATA_DIR, dir_ / "plugins" / "rakoda", fs::copy_options::recursive);
        const fs::path copy = dir_ / "plugins" / "librakoda.so";  // a fresh copy: fresh state
        fs::copy_file(RAKODA_PLUGIN_FILE, copy);
        // RTLD_NOW makes an unresolved symbol fail here, not at a later call; RTLD_LOCAL keeps the
        // plugin's symbols out of the lookup of libraries loaded after it.
        lib_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        init_ = reinterpret_cast<InitFn>(dlsym(lib_, "vorn_plugin_init"));
        shutdown_ = reinterpret_cast<ShutdownFn>(dlsym(lib_, "vorn_plugin_shutdown"));
        ASSERT_NE(init_, nullptr);
        ASSERT_NE(shutdown_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an assertion stops SetUp before the load, and then there is no
        // handle to close.
        if (lib_ != nullptr) dlclose(lib_);
        fs::remove_all(dir_);
    }

    std::int32_t init(const Table* table) { return init_(table, info_); }
    std::int32_t init(const Table& table) { return init(&table); }

    fs::path dir_;
    void* lib_ = nullptr;
    InitFn init_ = nullptr;
    ShutdownFn shutdown_ = nullptr;
    // An 8-byte head and three 16-byte text views at 8, 24 and 40 make 56 bytes.
    alignas(8) unsigned char info_[56];
};

const char* const kLoaded =
    "Rakoda loaded: persistent model+plate height, total track width and camber; shared "
    "handling untouched";

TEST_F(IndependentHost, ValidTableStartsAndFillsTheInfoRecord) {
    // With this fill, a field the plugin leaves unwritten reads as 0xaa bytes and not as a zero
    // that could pass.
    std::memset(info_, 0xaa, sizeof(info_));
    Recorder r;
    Table t(&r);
    ASSERT_EQ(init(t), 0);
    std::uint32_t words[2];
    std::memcpy(words, info_, 8);
    EXPECT_EQ(words[0], 56u);
    // Two 16-bit halves, each 1, compared in one go.
    EXPECT_EQ(words[1], 0x00010001u);
    // The record holds pointer and length pairs, so the text is built from the length and needs no
    // terminator. The copy is taken while the library is still loaded.
    const auto text_at = [&](std::size_t offset) {
        TextView v;
        std::memcpy(&v, info_ + offset, sizeof(v));
        return std::string(v.data, v.size);
    };
    EXPECT_EQ(text_at(8), "rakoda");
    EXPECT_EQ(text_at(24), "0.8.1-alpha.1");
    EXPECT_EQ(text_at(40), "Quillon");
    EXPECT_EQ(r.registers, 1);
    EXPECT_EQ(r.registered_context, 0u);
    ASSERT_NE(r.tick, nullptr);
    // No game in this process: the dimension backend and the input guard say so, and start-up
    // goes on.
    EXPECT_EQ(r.log, (std::vector<std::pair<std::int32_t, std::string>>{
                         {3,
                          "Rakoda native Mod Shop dimension backend: Supported game image "
                          "unavailable"},
                         {3, "Rakoda host input guard import coverage=0"},
                         {2, kLoaded}}));
    r.tick(0, 0.016);
    shutdown_(t.bytes);
    EXPECT_EQ(r.unregisters, 1);
    EXPECT_EQ(r.log.back(), (std::pair<std::int32_t, std::string>{
                                3, "Rakoda: no four-wheel vehicle with readable model + plate"}));
}

TEST_F(IndependentHost, RefusedTablesGetTheirCodesAndLogNothing) {
    Recorder r;
    // Each row departs from an accepted table in one respect: 87 is one byte short of 88, version
    // 2 is one too high, revision 0 one too low. The last row keeps a good head and has null
    // callbacks, which gives 3 where a bad head gives 2.
    const struct {
        const char* name;
        Table table;
        std::int32_t code;
    } cases[] = {
        {"size 87", Table(&r, 87), 2},
        {"version 2", Table(&r, 88, 2), 2},
        {"revision 0", Table(&r, 88, 1, 0), 2},
        {"every callback null", Table(&r, 88, 1, 1, false), 3},
    };
    EXPECT_EQ(init(nullptr), 1);
    for (const auto& c : cases) EXPECT_EQ(init(c.table), c.code) << c.name;
    r.script_tick_value = 0;  // answered 0 but written 0
    EXPECT_EQ(init(Table(&r)), 3);
    r.script_tick_value = 1;
    r.script_tick_result = 5;
    // Here the value is right and the answer code is 5. Together with the case above, this shows
    // init wants both an answer of 0 and a nonzero value.
    EXPECT_EQ(init(Table(&r)), 3);
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(r.registers, 0);
}

TEST_F(IndependentHost, NullInfoRegistersNothing) {
    Recorder r;
    Table t(&r);
    // The table is a good one, so the refusal comes from the null info pointer alone, with the
    // same code as a null table.
    EXPECT_EQ(init_(t.bytes, nullptr), 1);
    EXPECT_EQ(r.registers, 0);
    EXPECT_TRUE(r.log.empty());
}

TEST_F(IndependentHost, SecondInitIsRefusedAndLeavesTheFirstRunning) {
    Recorder first, second;
    Table a(&first), b(&second, 120);  // a larger table is accepted
    ASSERT_EQ(init(a), 0);
    // The table in b is acceptable, as the later init with it shows; 4 comes from the first
    // activation still running.
    EXPECT_EQ(init(b), 4);
    shutdown_(b.bytes);  // another table's shutdown does nothing
    EXPECT_EQ(first.unregisters, 0);
    EXPECT_TRUE(second.log.empty());
    // The tick function kept from the first init can still be called after the refused init and
    // the foreign shutdown.
    first.tick(0, 0.016);
    shutdown_(a.bytes);
    EXPECT_EQ(first.unregisters, 1);
    shutdown_(a.bytes);  // a second shutdown does nothing
    EXPECT_EQ(first.unregisters, 1);
    ASSERT_EQ(init(b), 0);  // and a later init succeeds
    shutdown_(b.bytes);
}

TEST_F(IndependentHost, RegisterFailureIsReturnedAndLeavesThePluginInactive) {
    Recorder r;
    r.register_result = 7;
    Table t(&r);
    // The host's own code 7 comes back unchanged, not mapped to one of the plugin's codes.
    EXPECT_EQ(init(t), 7);
    // Init may have logged lines before registration failed, so the test compares counts around
    // shutdown and doesn't expect an empty log.
    const std::size_t lines = r.log.size();
    shutdown_(t.bytes);
    EXPECT_EQ(r.unregisters, 0);
    EXPECT_EQ(r.log.size(), lines);  // no status line: the plugin never became active
    for (const auto& line : r.log) EXPECT_NE(line.second, kLoaded);
}

}  // namespace
