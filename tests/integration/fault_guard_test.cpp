// The POSIX fault guard with real faults: guarded steps nest, a step left by a C++ exception
// leaves no recovery point behind, and a SIGSEGV outside any guarded step ends the process as
// it would have without the plugin.

#include "platform/fault_guard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace rakoda::platform {
namespace {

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

// Each case runs in a fresh process that starts with the default disposition, as a game
// without handlers of its own would.
class GuardedStepsDeathTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static void with_default_disposition() {
        std::signal(SIGSEGV, SIG_DFL);  // a sanitizer's own handler would report and exit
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
