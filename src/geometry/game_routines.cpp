#include "geometry/game_routines.h"

#include "platform/memory.h"

namespace rakoda {

bool call_game_word(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t argument,
                    std::uint64_t& result) {
    platform::RoutineCall call;
    call.address = base + routine_rva;
    call.shape = platform::RoutineShape::word_from_word;
    call.word[0] = argument;
    return platform::call_game_routine(call, result);
}

bool call_game_word2(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                     std::uint64_t second, std::uint64_t& result) {
    platform::RoutineCall call;
    call.address = base + routine_rva;
    call.shape = platform::RoutineShape::word_from_two_words;
    call.word[0] = first;
    call.word[1] = second;
    return platform::call_game_routine(call, result);
}

bool call_game_word_real(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                         float second) {
    platform::RoutineCall call;
    call.address = base + routine_rva;
    call.shape = platform::RoutineShape::void_word_real;
    call.word[0] = first;
    call.real[1] = second;
    std::uint64_t ignored = 0;
    return platform::call_game_routine(call, ignored);
}

bool call_game_word_real_real(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                              float second, float third) {
    platform::RoutineCall call;
    call.address = base + routine_rva;
    call.shape = platform::RoutineShape::void_word_real_real;
    call.word[0] = first;
    call.real[1] = second;
    call.real[2] = third;
    std::uint64_t ignored = 0;
    return platform::call_game_routine(call, ignored);
}

bool call_game_word_real_word(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                              float second, std::uint64_t third) {
    platform::RoutineCall call;
    call.address = base + routine_rva;
    call.shape = platform::RoutineShape::void_word_real_word;
    call.word[0] = first;
    call.real[1] = second;
    call.word[2] = third;
    std::uint64_t ignored = 0;
    return platform::call_game_routine(call, ignored);
}

bool call_game_word3(std::uint64_t base, std::uint64_t routine_rva, std::uint64_t first,
                     std::uint64_t second, std::uint64_t third, std::uint64_t& result) {
    platform::RoutineCall call;
    call.address = base + routine_rva;
    call.shape = platform::RoutineShape::word_from_three_words;
    call.word[0] = first;
    call.word[1] = second;
    call.word[2] = third;
    return platform::call_game_routine(call, result);
}

}  // namespace rakoda
