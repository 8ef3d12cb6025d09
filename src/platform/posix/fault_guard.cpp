#include "platform/fault_guard.h"

#include <atomic>
#include <csetjmp>
#include <csignal>

namespace rakoda::platform {
namespace {

// Initial-exec: the handler must not be the first to touch a lazily allocated TLS block.
__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf* recovery_point = nullptr;

struct sigaction previous_segv {};
struct sigaction previous_bus {};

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
    // An ignored signal that another process sent stays ignored; a real fault cannot be.
    if (previous.sa_handler == SIG_IGN && info->si_code <= 0) return;
    // Default action: put it back and raise the signal again, so that the process ends as it
    // would have without us, also when the signal was sent rather than caused by a fault.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void on_fault(int signal, siginfo_t* info, void* context) {
    sigjmp_buf* point = recovery_point;
    if (point != nullptr) {
        recovery_point = nullptr;
        siglongjmp(*point, 1);
    }
    chain(signal, info, context);
}

// Installed on first use; put back when the library unloads, so that no handler is left
// pointing into unmapped code.
struct Installation {
    Installation() {
        struct sigaction action {};
        action.sa_sigaction = &on_fault;
        // NODEFER: the handler leaves by siglongjmp without restoring the mask, so the signal
        // must not stay blocked for the next guarded step.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous_segv);
        sigaction(SIGBUS, &action, &previous_bus);
    }
    ~Installation() {
        restore(SIGSEGV, previous_segv);
        restore(SIGBUS, previous_bus);
    }
    static void restore(int signal, const struct sigaction& previous) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
            current.sa_sigaction == &on_fault)
            sigaction(signal, &previous, nullptr);
    }
};

}  // namespace

// A guarded step inside another puts the outer recovery point back when it ends, however it
// ends: a fault, a return or a C++ exception. No RAII object here: siglongjmp may not skip a
// destructor.
bool run_fault_guarded(void (*step)(void* context), void* context) {
    static const Installation installation;
    sigjmp_buf* const outer = recovery_point;
    sigjmp_buf point;
    if (sigsetjmp(point, 0) != 0) {
        recovery_point = outer;
        return false;
    }
    recovery_point = &point;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    try {
        step(context);
    } catch (...) {
        recovery_point = outer;
        throw;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    recovery_point = outer;
    return true;
}

}  // namespace rakoda::platform
