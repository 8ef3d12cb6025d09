// The POSIX fault guard with real faults: guarded steps nest, a step left by a C++ exception
// leaves no recovery point behind, and a SIGSEGV outside any guarded step ends the process as
// it would have without the plugin.

#include "platform/fault_guard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <stdexcept>

#include "geometry/game_routines.h"
#include "sim/os/routines.h"

namespace rakoda::platform {
namespace {

using rakoda::call_game_word;

// Never mapped: the first pages of the address space. A variable, so no compiler sees through it.
volatile int* volatile unmapped = reinterpret_cast<volatile int*>(0x40);

void fault(void*) {
    (void)*unmapped;
}

void nothing(void*) {}

void throwing(void*) {
    throw std::runtime_error("left by an exception");
}

struct Nested {
    void (*inner_step)(void*) = nullptr;
    bool inner = true;
    bool after_inner = false;
};

void outer(void* context) {
    auto* n = static_cast<Nested*>(context);
    n->inner = run_fault_guarded(n->inner_step, nullptr);
    n->after_inner = true;
    (void)*unmapped;  // must reach this guard, not the inner one that has returned
}

TEST(GuardedSteps, NestedStepsKeepTheOuterRecoveryPoint) {
    for (auto* inner : {&fault, &nothing, &throwing}) {
        Nested n;
        n.inner_step = inner;
        if (inner == &throwing) {
            EXPECT_THROW(run_fault_guarded(&outer, &n), std::runtime_error);
            EXPECT_FALSE(n.after_inner);
            continue;
        }
        EXPECT_FALSE(run_fault_guarded(&outer, &n));
        EXPECT_EQ(n.inner, inner == &nothing);
        EXPECT_TRUE(n.after_inner);
    }
    EXPECT_TRUE(run_fault_guarded(&nothing, nullptr));
    EXPECT_FALSE(run_fault_guarded(&fault, nullptr));
}

// A routine that handles its own fault the POSIX way: its own handler for the length of a
// probe, a jump back to its own recovery point, the previous handler put back.
thread_local sigjmp_buf* routine_point = nullptr;

void routine_handler(int) {
    siglongjmp(*routine_point, 1);
}

std::uint64_t probing_routine(const vornsim::os::RoutineArgs& args) {
    struct sigaction own {
    }, previous{};
    own.sa_handler = &routine_handler;
    own.sa_flags = SA_NODEFER;
    sigemptyset(&own.sa_mask);
    sigaction(SIGSEGV, &own, &previous);
    sigjmp_buf point;
    volatile bool faulted = false;
    if (sigsetjmp(point, 0) == 0) {
        routine_point = &point;
        (void)*unmapped;
    } else {
        faulted = true;
    }
    sigaction(SIGSEGV, &previous, nullptr);
    return faulted ? args.word[0] * 2 : 0;
}

TEST(GuardedSteps, ARoutineThatHandlesItsOwnFaultKeepsItsResult) {
    static const int routine_site = 0;
    const auto address = reinterpret_cast<std::uint64_t>(&routine_site);
    vornsim::os::register_routine(address, &probing_routine);
    std::uint64_t result = 0;
    EXPECT_TRUE(call_game_word(address, 0, 21, result));
    EXPECT_EQ(result, 42u);
    vornsim::os::unregister_routine(address);
    // The guard's own handler is back in place for the next step.
    EXPECT_FALSE(run_fault_guarded(&fault, nullptr));
    EXPECT_FALSE(call_game_word(address, 0, 21, result));  // nobody handles it now
}

// Each case runs in a fresh process that starts with the default disposition, as a game
// without handlers of its own would.
class GuardedStepsDeathTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static void with_default_disposition() { with_disposition(SIG_DFL); }
    // A sanitizer's own handler would report and exit: the case sets what was there before us.
    static void with_disposition(void (*previous)(int)) {
        std::signal(SIGSEGV, previous);
        ASSERT_TRUE(run_fault_guarded(&nothing, nullptr));
    }
};

TEST_F(GuardedStepsDeathTest, ARaisedSignalEndsTheProcess) {
    EXPECT_EXIT(
        {
            with_default_disposition();
            std::raise(SIGSEGV);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

// Ignored before us: a sent signal stays ignored, a real fault still ends the process.
TEST_F(GuardedStepsDeathTest, AnIgnoredDispositionIgnoresOnlySentSignals) {
    EXPECT_EXIT(
        {
            with_disposition(SIG_IGN);
            std::raise(SIGSEGV);
            _exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            with_disposition(SIG_IGN);
            (void)*unmapped;
            _exit(7);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(GuardedStepsDeathTest, AFaultAfterAStepLeftByAnExceptionEndsTheProcess) {
    EXPECT_EXIT(
        {
            with_default_disposition();
            try {
                run_fault_guarded(&throwing, nullptr);
            } catch (const std::runtime_error&) {
            }
            (void)*unmapped;
            _exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
}  // namespace rakoda::platform
