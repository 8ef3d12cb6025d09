#include "platform/posix/fault_guard.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <mutex>

namespace rakoda::platform {
namespace {

thread_local sigjmp_buf* recovery_point = nullptr;

struct sigaction previous_segv{};
struct sigaction previous_bus{};

void chain(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = signal == SIGBUS ? previous_bus : previous_segv;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // Default action: put it back and let the faulting instruction run again.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void on_fault(int signal, siginfo_t* info, void* context) {
    sigjmp_buf* point = recovery_point;
    if (point != nullptr) {
        recovery_point = nullptr;
        siglongjmp(*point, 1);
    }
    chain(signal, info, context);
}

void install_handler() {
    struct sigaction action{};
    action.sa_sigaction = &on_fault;
    // NODEFER: the handler leaves by siglongjmp without restoring the mask, so the signal must
    // not stay blocked for the next guarded step.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_segv);
    sigaction(SIGBUS, &action, &previous_bus);
}

std::once_flag installed;

}  // namespace

bool run_fault_guarded(void (*step)(void* context), void* context) {
    std::call_once(installed, &install_handler);
    sigjmp_buf point;
    if (sigsetjmp(point, 0) != 0) return false;
    recovery_point = &point;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    step(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    recovery_point = nullptr;
    return true;
}

}  // namespace rakoda::platform
