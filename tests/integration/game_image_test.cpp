/*
 * Checks how the plugin touches game memory and how it recognises the game image in its own
 * process. The first tests cover the guarded reads, stores and calls, which must report failure
 * instead of faulting. The scan tests then build simulated images, spoil a byte or a page, and
 * compare the full scan with the lookup that keeps a found base. The last tests start the whole
 * plugin and look for its verdict on the wheel-dimension routines in the host's log. The scan sees
 * whatever is mapped in the process, so simulated images must be gone before the next test expects
 * a result of its own.
 */
#include "geometry/game_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "geometry/game_memory.h"
#include "geometry/game_routines.h"
#include "host/entry_points.h"
#include "platform/memory.h"
#include "sim/game/sim_game.h"
#include "sim/os/short_reads.h"
#include "support/host_table.h"
#include "support/scratch_directory.h"
#include "support/sim_world.h"

namespace rakoda {
namespace {

using test::SimWorld;

// Start of the log line that both start-up verdict tests count; the verdict itself is appended to
// it.
const std::string kVerdictPrefix = "Rakoda native Mod Shop dimension backend: ";

// The counter of read system calls must not move, so these addresses, up to 0xFFFF, are turned
// down before the kernel is asked.
TEST(GameMemory, LowAddressesFailWithoutASystemCall) {
    std::uint8_t buffer[8];
    const std::uint64_t before = platform::read_system_calls();
    for (std::uint64_t address : {std::uint64_t{0}, std::uint64_t{0x1000}, std::uint64_t{0xFFFF}})
        EXPECT_FALSE(read_game_memory(address, buffer, sizeof(buffer)));
    EXPECT_EQ(platform::read_system_calls(), before);
}

TEST(GameMemory, ReadsOnlySucceedForTheFullCount) {
    vornsim::SimBlock block(2 * vornsim::page_size());
    // A 4-byte value at `second_page - 4` ends exactly at the page boundary, while an 8-byte value
    // there needs 4 bytes from each page. Closing the second page therefore fails the larger read
    // and leaves the smaller one's bytes readable.
    const std::uint64_t second_page = block.address() + vornsim::page_size();
    vornsim::poke<std::uint32_t>(second_page - 4, 0xA1B2C3D4u);
    std::uint32_t value = 0;
    EXPECT_TRUE(read_game_value(second_page - 4, value));
    EXPECT_EQ(value, 0xA1B2C3D4u);

    block.set_page_access(second_page, vornsim::PageAccess::none);
    std::uint64_t straddling = 0;
    EXPECT_FALSE(read_game_value(second_page - 4, straddling));  // half of it is readable
    EXPECT_FALSE(read_game_value(second_page, value));

    // With the mark at offset 16, a 32-byte read gets only its first half and must count as
    // failed. A 16-byte read ends just before the mark and still succeeds.
    vornsim::os::mark_short_read(block.address() + 16);
    std::uint8_t buffer[32];
    EXPECT_FALSE(read_game_memory(block.address(), buffer, sizeof(buffer)));
    EXPECT_TRUE(read_game_memory(block.address(), buffer, 16));
    vornsim::os::clear_short_reads();
    EXPECT_TRUE(read_game_memory(block.address(), buffer, sizeof(buffer)));
}

// The guarded read keeps the process id it asked for once; a forked child must read its own
// memory, not its parent's.
TEST(GameMemory, AForkedChildReadsItsOwnMemory) {
    vornsim::SimBlock block(vornsim::page_size());
    vornsim::poke<std::uint32_t>(block.address(), 1);
    std::uint32_t value = 0;
    ASSERT_TRUE(read_game_value(block.address(), value));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // After the fork the child's page is its own copy. It now holds 2 while the parent's still
        // holds 1, so a read that went to the parent would return 1 and give exit code 1.
        vornsim::poke<std::uint32_t>(block.address(), 2);
        const bool read = read_game_value(block.address(), value);
        // `_exit` ends the child at once, so it does not go on to run the remaining tests or the
        // parent's exit handlers. The exit code is how its result gets back.
        _exit(read && value == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FaultGuard, AFaultingStoreIsFalseAndTheProcessGoesOn) {
    vornsim::SimBlock block(vornsim::page_size());
    EXPECT_TRUE(store_game_f32(block.address(), 1.5f));
    EXPECT_EQ(vornsim::peek<float>(block.address()), 1.5f);
    // The page stays readable, so the value can be checked afterwards, but each of the three kinds
    // of store below must fault and return false.
    block.set_page_access(block.address(), vornsim::PageAccess::read_only);
    for (int round = 0; round < 3; ++round) {  // the guard must hold for every later fault too
        EXPECT_FALSE(store_game_f32(block.address(), 2.5f));
        EXPECT_FALSE(store_game_basis(block.address() + 64, Basis{}));
        EXPECT_FALSE(or_game_byte(block.address() + 8, 0x08));
    }
    // Still the value from the successful store; none of the refused 2.5 writes got through.
    EXPECT_EQ(vornsim::peek<float>(block.address()), 1.5f);
}

TEST(FaultGuardDeathTest, AFaultOutsideAGuardedStepStillEndsTheProcess) {
    vornsim::SimBlock block(vornsim::page_size(), false);
    EXPECT_FALSE(store_game_f32(block.address(), 1.0f));  // the guard's handler is installed
    // The write is made directly, with no guarded step around it, so the installed handler has no
    // recovery point to return to and the process must die.
    EXPECT_DEATH(*reinterpret_cast<volatile int*>(block.address()) = 1, "");
}

TEST(FaultGuard, CallingAnAddressNobodyHandlesFaults) {
    vornsim::SimBlock block(vornsim::page_size());
    // Starts at 7 so that the 0 expected below shows a failed call overwrites the result instead
    // of leaving an old value in it.
    std::uint64_t result = 7;
    EXPECT_FALSE(call_game_word(block.address(), 0x10, 0, result));
    EXPECT_EQ(result, 0u);
}

TEST(ImageCandidates, OnlyCommittedAccessibleAllocationStartsCount) {
    using platform::MemoryRegion;
    // The first two numbers of each region are its own start and the start of its allocation. They
    // must be equal for a candidate, which is why 0x140001000 inside the allocation at 0x140000000
    // is refused. The remaining cases keep the start and vary the state or the access.
    struct Case {
        const char* name;
        MemoryRegion region;
        bool candidate;
    };
    const Case cases[] = {
        {"committed start", {0x140000000, 0x140000000, 0x1000, 0x1000, 0x02}, true},
        {"inside its allocation", {0x140001000, 0x140000000, 0x1000, 0x1000, 0x02}, false},
        {"guard page", {0x140000000, 0x140000000, 0x1000, 0x1000, 0x102}, false},
        {"no access", {0x140000000, 0x140000000, 0x1000, 0x1000, 0x01}, false},
        {"reserved", {0x140000000, 0x140000000, 0x1000, 0x2000, 0x00}, false},
        {"free", {0x140000000, 0, 0x1000, 0x10000, 0x01}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_image_candidate(c.region), c.candidate) << c.name;
}

// Shows the difference between the two lookups. The scan compares the routine entries every time,
// so a changed entry byte makes it find nothing, while the lookup with a kept base still answers.
// Once the header is spoiled, the kept base is dropped too.
TEST(ImageScan, FindsTheSimulatedImageAndCachesIt) {
    vornsim::StandInHost host;
    vornsim::SimGame game(host);
    EXPECT_EQ(scan_game_image(), game.image().base());
    EXPECT_EQ(find_game_image(), game.image().base());

    // With a cached base only the header is checked again.
    game.image().corrupt_byte(vornsim::game_rva::kPlateText, 3);
    EXPECT_EQ(find_game_image(), game.image().base());
    EXPECT_EQ(scan_game_image(), std::nullopt);
    game.image().corrupt_byte(0, 0);  // MZ gone
    EXPECT_EQ(find_game_image(), std::nullopt);
}

TEST(ImageScan, OneDifferingEntryByteRejectsTheImage) {
    for (const vornsim::RoutineEntry& entry : vornsim::routine_entries()) {
        // A new image for each entry, so that exactly one byte differs at a time and the previous
        // image is no longer mapped when the scan runs.
        vornsim::SimImage image;
        ASSERT_EQ(scan_game_image(), image.base());
        // Spreads the spoiled byte over different positions from entry to entry, and the remainder
        // keeps it inside the entry. For example, 0x5ED160 / 16 is 0x5ED16, which would pick byte
        // 6 of a 16-byte entry.
        const std::size_t offset = (entry.rva / 16) % entry.bytes.size();
        image.corrupt_byte(entry.rva, offset);
        EXPECT_EQ(scan_game_image(), std::nullopt) << std::hex << entry.rva << "+" << offset;
    }
}

// Each checked header field, wherever the PE header lies: early, far in, or across the end of the
// header's first page. A field nobody checks (the section count) changes nothing.
TEST(ImageScan, EveryCheckedHeaderFieldRejectsTheImage) {
    struct Field {
        const char* name;
        std::uint32_t offset;  // from the DOS header, or from the PE header
        bool in_pe_header;
        bool rejects;
    };
    // Offsets in the PE header count from its signature. The optional header follows 4 signature
    // bytes and 20 file header bytes, so its magic is bytes 24 and 25, and the size of image, 56
    // bytes further on, is bytes 80 to 83. Spoiling a later byte of a field shows that the whole
    // field is compared and not just its first byte.
    const Field fields[] = {
        {"MZ", 1, false, true},
        {"e_lfanew beyond 0xFFF", 0x3D, false, true},
        {"e_lfanew negative", 0x3F, false, true},
        {"PE signature", 0, true, true},
        {"PE signature, last byte", 3, true, true},
        {"machine", 5, true, true},
        {"time stamp", 8, true, true},
        {"time stamp, last byte", 11, true, true},
        {"optional header magic", 25, true, true},
        {"size of image", 82, true, true},
        {"size of image, last byte", 83, true, true},
        {"section count", 6, true, false},
    };
    // 0xFF8 is the split case: the signature, machine and section count fill the last 8 bytes of
    // the first page, and the time stamp at offset 8 is the first field at 0x1000.
    for (const std::uint32_t pe_offset : {0x40u, 0x80u, 0x400u, 0xFF8u}) {
        for (const Field& f : fields) {
            vornsim::SimImage image(pe_offset);
            // The untouched image must be accepted at this PE offset first, or a rejection
            // afterwards would prove nothing about the field.
            ASSERT_EQ(scan_game_image(), image.base()) << std::hex << pe_offset;
            // The PE offset is added only for fields of that header: the time stamp with the
            // header at 0x80 is byte 0x88, while the MZ byte stays at 1.
            image.corrupt_byte(0, (f.in_pe_header ? pe_offset : 0) + f.offset);
            const std::optional<std::uint64_t> found = scan_game_image();
            if (f.rejects)
                EXPECT_EQ(found, std::nullopt)
                    << f.name << " at pe offset " << std::hex << pe_offset;
            else
                EXPECT_EQ(found, image.base())
                    << f.name << " at pe offset " << std::hex << pe_offset;
        }
    }
    // A sound header that e_lfanew puts beyond 0xFFF does not count.
    vornsim::SimImage far(0x1000);
    EXPECT_EQ(scan_game_image(), std::nullopt);
}

TEST(ImageScan, AMismatchingImageIsPassedOverForAHigherOne) {
    vornsim::SimImage first, second;
    // Which image gets the lower address is up to the system, so the two are sorted by base before
    // one is spoiled.
    vornsim::SimImage& lower = first.base() < second.base() ? first : second;
    vornsim::SimImage& higher = first.base() < second.base() ? second : first;
    lower.corrupt_byte(0x5ED160, 11);  // a wheel-dimension entry
    EXPECT_EQ(scan_game_image(), higher.base());
    std::string message;
    // Asked directly about the lower image, the entry check gives the reason that the scan passes
    // over in silence.
    EXPECT_FALSE(verify_dimension_entries(lower.base(), message));
    EXPECT_EQ(message, "Native wheel dimension entry guard mismatch");
}

TEST(ImageScan, AnInaccessibleHeaderIsNeverTaken) {
    vornsim::SimImage image;
    // Only the header's page is closed. Opening it again below makes the same image count, so the
    // access alone was what ruled it out.
    ASSERT_EQ(mprotect(reinterpret_cast<void*>(image.base()), vornsim::page_size(), PROT_NONE), 0);
    EXPECT_EQ(scan_game_image(), std::nullopt);
    ASSERT_EQ(mprotect(reinterpret_cast<void*>(image.base()), vornsim::page_size(),
                       PROT_READ | PROT_WRITE),
              0);
    EXPECT_EQ(scan_game_image(), image.base());
}

// The mapping list shows each file by its path; a path long enough to be read in pieces must not
// have its tail taken for a mapping.
TEST(ImageScan, ALongMappedPathIsNotReadAsAMapping) {
    // Builds a line in the mapping list whose file name starts exactly where a new piece of the
    // list is read, with a name that looks like a mapping itself. If that name were parsed, the
    // scan would work from a false range and could miss the real image.
    test::ScratchDirectory scratch;
    const std::filesystem::path first = scratch.path() / "mapped";
    std::ofstream(first) << std::string(4096, 'x');
    const int fd = open(first.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Below the simulated image, which the kernel places near the top.
    void* low = mmap(reinterpret_cast<void*>(0x10000000), 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping keeps the file in the list after the descriptor is closed.
    close(fd);
    ASSERT_NE(low, MAP_FAILED);
    // Measures how many characters stand before the path on this mapping's line: the line's length
    // less that of the path, which ends the line. Renaming the file later changes only the path,
    // so this number still holds then.
    const auto line_prefix = [&] {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find(first.string()) != std::string::npos)
                return line.size() - first.string().size();
        return std::string::npos;
    }();
    ASSERT_NE(line_prefix, std::string::npos);
    // The list is read 511 bytes at a time: the second piece starts with the file's name.
    std::filesystem::path directory = scratch.path();
    // A new directory adds its name plus one slash, so a name one shorter than the gap closes it.
    // Names stop at 200 characters, within the usual limit of 255. With 73 characters before the
    // path and a scratch path of 40, the gap is 397: a name of 200 leaves 196, and a name of 195
    // leaves 0.
    while (line_prefix + directory.string().size() + 1 < 511) {
        const std::size_t missing = 511 - line_prefix - directory.string().size() - 1;
        directory /= std::string(std::min<std::size_t>(missing > 1 ? missing - 1 : 1, 200), 'd');
    }
    // The path and its last slash must fill the first piece exactly; one character off and the
    // false mapping would not start a piece.
    ASSERT_EQ(line_prefix + directory.string().size() + 1, 511u);
    std::filesystem::create_directories(directory);
    // Renamed while it is mapped, since the list shows a mapped file under its current path. The
    // new name has the fields of a mapping line, with a range from 0x10000 to 0x7ffffffff000.
    std::filesystem::rename(first, directory / "10000-7ffffffff000 r--p 0 0:0 0");

    vornsim::SimImage image;
    // The list runs in address order, so the image has to lie above the file for the scan to pass
    // the long line before reaching it.
    ASSERT_GT(image.base(), reinterpret_cast<std::uint64_t>(low));
    EXPECT_EQ(scan_game_image(), image.base());
    munmap(low, 4096);
}

// Pairs the presence of an image with the log level and the ending of the verdict line it should
// lead to.
struct StartupCase {
    bool image_present;
    std::int32_t level;
    const char* verdict;
};

TEST(StartupVerdict, LogsTheDimensionBackendVerdict) {
    const StartupCase cases[] = {
        {true, vornsim::abi::kLogInfo, "verified; no animation hook"},
        {false, vornsim::abi::kLogWarning, "Supported game image unavailable"},
    };
    for (const StartupCase& c : cases) {
        vornsim::StandInHost host;
        vornsim::SimGame game(host, vornsim::SimGame::Options{c.image_present});
        PluginInfo info{};
        // Init succeeds in both cases: a missing image costs a warning in the log and not the
        // start of the plugin.
        ASSERT_EQ(vorn_plugin_init(test::plugin_api(host), &info), 0);
        vorn_plugin_shutdown(test::plugin_api(host));
        // Counted after shutdown, so a second verdict logged at any point of the run would fail
        // the test as well.
        EXPECT_EQ(host.count(c.level, kVerdictPrefix + c.verdict), 1u) << c.verdict;
    }
}

// The image was found and kept; then one byte of a wheel-dimension routine's entry differs.
TEST(StartupVerdict, CoversEveryWheelDimensionRoutine) {
    for (std::uint64_t rva :
         {rva::kSetWheelRadii, rva::kSetWheelWidth, rva::kRefreshTireMesh, rva::kRefreshRimMesh,
          rva::kRefreshWheelContact, rva::kCollisionOwner, rva::kCloneCompositePart,
          rva::kSetCylinderRadius, rva::kRefitComposite}) {
        vornsim::StandInHost host;
        vornsim::SimGame game(host);
        // Makes the lookup keep this base before the byte changes. A kept base has only its header
        // checked, so start-up still finds the image and the warning must come from the entry
        // check, not from a missing image.
        ASSERT_EQ(find_game_image(), game.image().base());
        game.image().corrupt_byte(rva, 11);
        PluginInfo info{};
        ASSERT_EQ(vorn_plugin_init(test::plugin_api(host), &info), 0);
        vorn_plugin_shutdown(test::plugin_api(host));
        EXPECT_EQ(host.count(vornsim::abi::kLogWarning,
                             kVerdictPrefix + "Native wheel dimension entry guard mismatch"),
                  1u)
            << std::hex << rva;
    }
}

}  // namespace
}  // namespace rakoda
