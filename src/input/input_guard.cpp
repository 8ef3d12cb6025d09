#include "input/input_guard.h"

#include "input/import_walk.h"
#include "input/input_replacements.h"
#include "input/menu_input_block.h"
#include "input/window_hook.h"
#include "platform/code_patching.h"
#include "platform/memory.h"

namespace rakoda {
namespace {

constexpr std::size_t kSlotSize = 8;

// Swaps the slot from `from` to `to` with its page made writable for the moment; false when the
// protection cannot be changed or the slot no longer holds `from`.
bool swap_slot(std::uint64_t slot, std::uintptr_t from, std::uintptr_t to) {
    std::uint32_t old = 0;
    if (!platform::change_protection(slot, kSlotSize, platform::kPageReadWrite, old)) return false;
    bool exchanged = false;
    platform::guarded_compare_exchange(slot, from, to, exchanged);
    std::uint32_t ignored = 0;
    platform::change_protection(slot, kSlotSize, old, ignored);
    return exchanged;
}

class Patcher final : public ImportVisitor {
  public:
    explicit Patcher(InputGuard& guard) : guard_(guard) {}

    void visit(const NamedImport& import) override {
        const auto& table = hooked_imports();
        for (std::size_t j = 0; j < table.size(); ++j)
            if (table[j].module == import.module && table[j].name == import.name)
                patch(j, import.slot);
    }

  private:
    void patch(std::size_t j, std::uint64_t slot) {
        const std::uintptr_t replacement = hooked_imports()[j].replacement;
        std::uintptr_t current = 0;
        if (!platform::read_process_memory(slot, &current, sizeof(current))) return;
        if (current == 0 || current == replacement) return;
        std::atomic<std::uintptr_t>& saved = saved_function(j);
        const std::uintptr_t known = saved.load();
        // Only the first function found for an import is hooked, in every slot that holds it.
        if (known != 0 && known != current) return;
        // The library we hand calls on to must never unload under us.
        platform::pin_module_containing(reinterpret_cast<const void*>(current));
        // Stored before the swap: a thread that reaches the replacement finds where to go.
        saved.store(current, std::memory_order_release);
        guard_.patches.push_back(ImportPatch{slot, current, replacement});
        if (swap_slot(slot, current, replacement))
            guard_.coverage |= 1u << j;
        else
            guard_.patches.pop_back();
    }

    InputGuard& guard_;
};

void restore_slots(InputGuard& guard) {
    for (const ImportPatch& patch : guard.patches) {
        if (swap_slot(patch.slot, patch.replacement, patch.saved)) continue;
        std::uintptr_t current = 0;
        if (platform::read_process_memory(patch.slot, &current, sizeof(current)) &&
            current == patch.saved)
            continue;
        // Someone patched over us and may still call our replacement.
        platform::pin_module_containing(reinterpret_cast<const void*>(patch.replacement));
    }
    guard.patches.clear();
    guard.coverage = 0;
}

}  // namespace

InputGuard::~InputGuard() {
    remove_input_guard(*this);
}

std::uint32_t install_input_guard(InputGuard& guard, std::uint64_t base) {
    if (!guard.patches.empty()) return guard.coverage;
    if (base == 0) base = platform::main_executable_base();
    if (base == 0) return 0;
    try {
        guard.patches.reserve(kHookedImportCount);
        Patcher patcher(guard);
        if (!walk_input_imports(base, patcher)) return 0;
    } catch (...) {
        // Out of memory for the patch list: the slots swapped so far stay, the rest are left.
    }
    menu_input_state().guard_installed.store(guard.coverage != 0);
    return guard.coverage;
}

void remove_input_guard(InputGuard& guard) {
    MenuInputState& state = menu_input_state();
    state.look_mode.store(false);
    state.guard_installed.store(false);
    state.block_deadline.store(0);
    state.release_keys.exchange(0);
    for (auto& buttons : state.pad_release_buttons) buttons.exchange(0);
    unhook_window();
    restore_slots(guard);
    state.wheel_total.exchange(0);
    guard.pointer = PointerSnapshot{};
    guard.press_latched = guard.button_was_down = false;
}

}  // namespace rakoda
