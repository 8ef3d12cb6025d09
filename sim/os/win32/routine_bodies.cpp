#include "sim/os/win32/routine_bodies.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "sim/os/win32/held_pages.h"

namespace vornsim::os::win32 {
namespace {

using Bytes = std::initializer_list<unsigned char>;

// How a routine goes on after its entry bytes. `completion` finishes the entry's last
// instruction where the verified bytes end inside it; the body starts after it. A framed body
// calls the target and then runs `epilogue`; `prologue` and `codes` are its unwind data (codes
// latest first, as the unwind format wants). `jumps` are further places inside the image
// (branch targets of the entry bytes) that jump to the target as well.
struct Body {
    std::uint64_t rva;
    std::uint64_t offset;  // where the body starts; 0: none at the routine itself
    Bytes completion;
    bool framed;
    bool entry_calls;  // the entry bytes make the call themselves: the body is the epilogue
    std::uint8_t prologue;
    Bytes codes;
    Bytes epilogue;
    std::initializer_list<std::uint64_t> jumps;
    // The entry bytes store before the body runs: told to fault, the routine faults at its first
    // byte, before the store, as the simulated game's does. Framed bodies never share its page
    // (they would run from the page's copy, without unwind data).
    bool faults_at_entry = false;
};

// push r15, r14, r13, r12, rsi, rdi, rbp, rbx, then sub rsp, 0x28.
constexpr Bytes kEightPushCodes = {16, 0x42, 12, 0x30, 11, 0x50, 10, 0x70, 9,
                                   0x60, 8,    0xC0, 6,  0xD0, 4,  0xE0, 2,  0xF0};
constexpr Bytes kEightPushEpilogue = {0x48, 0x83, 0xC4, 0x28, 0x5B, 0x5D, 0x5F, 0x5E, 0x41,
                                      0x5C, 0x41, 0x5D, 0x41, 0x5E, 0x41, 0x5F, 0xC3};

const Body kBodies[] = {
    // Vehicle lookup: push rsi; sub rsp, 0x20; call 0x4372D0; then "test rax, rax" and out.
    {0xD35050, 12, {}, true, true, 5, {5, 0x32, 1, 0x60}, {0xC0, 0x48, 0x83, 0xC4, 0x20, 0x5E, 0xC3},
     {0x4372D0}},
    // Plate holder and wheel set by id: the entry computes on eax only.
    {0x4EC8C40, 12, {}, false, false, 0, {}, {}, {}},
    {0x515D910, 12, {}, false, false, 0, {}, {}, {}},
    // and rcx, -16; mov rax, [rcx+0x28]; test rax, rax; je +0.
    {0x37D880, 13, {0x00}, false, false, 0, {}, {}, {}},
    // mov rax, [rcx+0x88]; lea rdx, [rcx+0x80].
    {0x12941F0, 14, {0x00, 0x00}, false, false, 0, {}, {}, {}},
    // mov r8d, edx; lea eax, [r8-30]; cmp eax, 21; ja +0x21.
    {0x552ACC0, 12, {}, false, false, 0, {}, {}, {0x552ACC0 + 0x2D}},
    // vmovss [rcx+0x48], xmm1; jmp 0x5211AC0.
    {0x24F1DD0, 0, {}, false, false, 0, {}, {}, {0x5211AC0}, true},
    // push rsi; sub rsp, 0x40; save xmm7 and xmm6.
    {0x53D5CF0, 17, {0x20}, true, false, 17,
     {17, 0x68, 0x02, 0x00, 11, 0x78, 0x03, 0x00, 5, 0x72, 1, 0x60},
     {0xC5, 0xF8, 0x28, 0x74, 0x24, 0x20, 0xC5, 0xF8, 0x28, 0x7C, 0x24, 0x30, 0x48, 0x83, 0xC4,
      0x40, 0x5E, 0xC3},
     {}},
    // vxorps xmm0; vucomiss xmm1, xmm0; jbe +0x2E; vmovaps xmm0, xmm1.
    {0x5EF6F0, 14, {0x28, 0xC1}, false, false, 0, {}, {}, {0x5EF6F0 + 0x38}},
    // vmovss [rcx+0x1298], xmm1; test r8b, r8b; je +0. Its page holds the radii setter too.
    {0x5EF6C0, 13, {0x00}, false, false, 0, {}, {}, {}, true},
    // The tire and rim mesh refreshes and the composite refit: eight pushes.
    {0xAFE9C0, 16, {0x48, 0x83, 0xEC, 0x28}, true, false, 16, kEightPushCodes,
     kEightPushEpilogue, {}},
    {0x275D10, 16, {0x48, 0x83, 0xEC, 0x28}, true, false, 16, kEightPushCodes,
     kEightPushEpilogue, {}},
    {0x2B3BD0, 16, {0x48, 0x83, 0xEC, 0x28}, true, false, 16, kEightPushCodes,
     kEightPushEpilogue, {}},
    // cmp dword [rcx+0x64], 0; jle 0x1125E0; xor eax, eax.
    {0x5ED160, 12, {}, false, false, 0, {}, {}, {0x1125E0}},
    // push rsi; sub rsp, 0x20; movzx eax, byte [rcx+0x30]; mov rsi, rcx.
    {0x4E258F0, 12, {}, true, false, 5, {5, 0x32, 1, 0x60}, {0x48, 0x83, 0xC4, 0x20, 0x5E, 0xC3},
     {}},
    // push rsi; push rdi; sub rsp, 0x28; mov rax, [rcx+0x108].
    {0x274EE0, 13, {0x00}, true, false, 6, {6, 0x42, 2, 0x70, 1, 0x60},
     {0x48, 0x83, 0xC4, 0x28, 0x5F, 0x5E, 0xC3}, {}},
    // sub rsp, 0x38; lea rdx, [rsp+0x20]; vbroadcastss xmm0, [rdx].
    {0x101E710, 14, {0x18, 0x02}, true, false, 4, {4, 0x62}, {0x48, 0x83, 0xC4, 0x38, 0xC3}, {}},
};

constexpr std::size_t kLeafLength = 24;
constexpr std::size_t kCallLength = 26;

std::uint64_t page_of(std::uint64_t rva) {
    return rva & ~std::uint64_t{kPageSize - 1};
}

bool framed_body_shares_a_faulting_page() {
    for (const Body& faulting : kBodies)
        for (const Body& b : kBodies)
            if (faulting.faults_at_entry && b.framed && page_of(b.rva) == page_of(faulting.rva))
                return true;
    return false;
}

}  // namespace

RoutineBodies::RoutineBodies(unsigned char* base, std::span<const RoutineTarget> targets)
    : base_(base) {
    if (framed_body_shares_a_faulting_page()) return;
    for (const RoutineTarget& t : targets)
        if (!lay(t.rva, t.target)) return;
    if (!functions_.empty()) {
        table_added_ = RtlAddFunctionTable(functions_.data(),
                                           static_cast<DWORD>(functions_.size()),
                                           reinterpret_cast<DWORD64>(base_)) != FALSE;
        if (!table_added_) return;
    }
    FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
    ready_ = true;
}

RoutineBodies::~RoutineBodies() {
    for (std::uint64_t rva : faulting_at_entry_) release_page(base_ + page_of(rva));
    if (table_added_) RtlDeleteFunctionTable(functions_.data());
}

bool RoutineBodies::lay(std::uint64_t rva, const void* target) {
    const Body* body = nullptr;
    for (const Body& b : kBodies)
        if (b.rva == rva) body = &b;
    if (body == nullptr) return false;
    const std::uint64_t routine = reinterpret_cast<std::uint64_t>(base_) + rva;
    // The entry bytes run too.
    if (!commit(rva, 16)) return false;
    for (std::uint64_t at : body->jumps) {
        if (!commit(at, kLeafLength)) return false;
        put_continuation(at, routine, target, false);
    }
    if (body->offset == 0) return true;
    const std::uint64_t start = rva + body->offset - body->completion.size();
    if (!commit(start, 96)) return false;
    put(start, body->completion);
    if (!body->framed) {
        put_continuation(rva + body->offset, routine, target, false);
        return true;
    }
    std::uint64_t at = rva + body->offset;
    if (!body->entry_calls) at = put_continuation(at, routine, target, true);
    put(at, body->epilogue);
    const std::uint64_t end = at + body->epilogue.size();
    // The unwind data follows the code: version 1, the prologue's size, the codes (an even
    // number of slots), no frame register.
    const std::uint64_t info = (end + 3) & ~std::uint64_t{3};
    const auto slots = static_cast<unsigned char>(body->codes.size() / 2);
    const unsigned char header[] = {0x01, body->prologue, slots, 0x00};
    put(info, header);
    put(info + 4, body->codes);
    RUNTIME_FUNCTION f{};
    f.BeginAddress = static_cast<DWORD>(rva);
    f.EndAddress = static_cast<DWORD>(end);
    f.UnwindData = static_cast<DWORD>(info);
    functions_.push_back(f);
    return true;
}

bool RoutineBodies::fault_at_entry(std::uint64_t rva, bool fault) {
    if (std::none_of(std::begin(kBodies), std::end(kBodies),
                     [&](const Body& b) { return b.rva == rva && b.faults_at_entry; }))
        return false;
    std::erase(faulting_at_entry_, rva);
    if (fault) faulting_at_entry_.push_back(rva);
    // The page is held while any routine on it faults at entry.
    std::vector<const unsigned char*> faulting;
    for (std::uint64_t r : faulting_at_entry_)
        if (page_of(r) == page_of(rva)) faulting.push_back(base_ + r);
    unsigned char* page = base_ + page_of(rva);
    return faulting.empty() ? release_page(page) : hold_page(page, faulting);
}

bool RoutineBodies::commit(std::uint64_t rva, std::size_t length) {
    DWORD old = 0;
    return VirtualAlloc(base_ + rva, length, MEM_COMMIT, PAGE_EXECUTE_READWRITE) != nullptr &&
           VirtualProtect(base_ + rva, length, PAGE_EXECUTE_READWRITE, &old) != FALSE;
}

void RoutineBodies::put(std::uint64_t rva, std::span<const unsigned char> bytes) {
    std::memcpy(base_ + rva, bytes.data(), bytes.size());
}

std::uint64_t RoutineBodies::put_continuation(std::uint64_t at, std::uint64_t routine,
                                              const void* target, bool call) {
    const unsigned char load[] = {0x49, 0xBB};  // mov r11, imm64
    put(at, load);
    std::memcpy(base_ + at + 2, &routine, 8);
    // call [rip+2]; jmp +8 (over the address); or jmp [rip+0].
    const unsigned char call_over[] = {0xFF, 0x15, 0x02, 0x00, 0x00, 0x00, 0xEB, 0x08};
    const unsigned char jump[] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
    std::uint64_t next = at + 10;
    if (call) {
        put(next, call_over);
        next += sizeof(call_over);
    } else {
        put(next, jump);
        next += sizeof(jump);
    }
    std::memcpy(base_ + next, &target, 8);
    next += 8;
    static_assert(kLeafLength == 10 + 6 + 8 && kCallLength == 10 + 8 + 8);
    return next;
}

}  // namespace vornsim::os::win32
