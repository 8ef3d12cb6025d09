/*
 * Packs arguments for the game's routines into a RoutineCall and hands it to the platform layer,
 * which makes the call. routine_call fills in the address, the shape and the first word; a wrapper
 * with more arguments then sets them at their own positions. The void shapes go through call_void,
 * the others hand the caller's result on.
 */
#include "geometry/game_routines.h"

#include "platform/memory.h"

namespace rakoda {
namespace {

using platform::RoutineShape;

platform::RoutineCall routine_call(std::uint64_t base, std::uint64_t routine_rva,
                                   RoutineShape shape, std::uint64_t first) {
    platform::RoutineCall call;
    // With a base of 0 the second argument acts as a full address; refresh_render_meshes relies on
    // this.
    call.address = base + routine_rva;
    call.shape = shape;
    call.word[0] = first;
    return call;
}

bool call_void(const platform::RoutineCall& call) {
    // The platform call needs somewhere to put a result even for a void shape; the value is
    // dropped.
    std::uint64_t ignored = 0;
    return platform::call_game_routine(call, ignored);
}

}  // namespace

bool call_game_word(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t argument,
                    std::uint64_t& result) {
    return platform::call_game_routine(
        routine_call(base, routine_rva, RoutineShape::word_from_word, argument), result);
}

bool call_game_word2(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                     std::uint64_t second, std::uint64_t& result) {
    platform::RoutineCall call =
        routine_call(base, routine_rva, RoutineShape::word_from_two_words, first);
    call.word[1] = second;
    return platform::call_game_routine(call, result);
}

bool call_game_word3(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                     std::uint64_t second, std::uint64_t third, std::uint64_t& result) {
    platform::RoutineCall call =
        routine_call(base, routine_rva, RoutineShape::word_from_three_words, first);
    call.word[1] = second;
    call.word[2] = third;
    return platform::call_game_routine(call, result);
}

bool call_game_word_real(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                         float second) {
    platform::RoutineCall call =
        routine_call(base, routine_rva, RoutineShape::void_word_real, first);
    // The index is the argument's position, not its rank among the floats: the second argument is
    // real[1], and real[0] is not set.
    call.real[1] = second;
    return call_void(call);
}

bool call_game_word_real_real(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                              float second, float third) {
    platform::RoutineCall call =
        routine_call(base, routine_rva, RoutineShape::void_word_real_real, first);
    call.real[1] = second;
    call.real[2] = third;
    return call_void(call);
}

bool call_game_word_real_word(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                              float second, std::uint64_t third) {
    platform::RoutineCall call =
        routine_call(base, routine_rva, RoutineShape::void_word_real_word, first);
    call.real[1] = second;
    // Third argument, hence word[2], although it is only the second integer; word[1] stays unset
    // because the float holds that position.
    call.word[2] = third;
    return call_void(call);
}

}  // namespace rakoda
