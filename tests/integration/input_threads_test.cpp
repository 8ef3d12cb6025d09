// The game's threads run the import replacements and the window procedure while the tick starts
// and ends menu holds, samples the pointer and finally removes the guard. Run under
// ThreadSanitizer in CI (the tsan preset); here it checks that nothing is lost or stays hidden.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/entry_points.h"
#include "sim/os/xinput.h"
#include "support/input_fixture.h"

namespace rakoda::test {
namespace {

namespace os = vornsim::os;
namespace u = os::user32;

using InputThreads = InputWorld;

TEST_F(InputThreads, GameThreadsReadInputWhileTheTickHoldsAndReleasesIt) {
    os::PadInput pad;
    pad.buttons = os::XINPUT_GAMEPAD_A;
    os::set_pad(0, pad);
    const auto async_key = reinterpret_cast<decltype(&u::GetAsyncKeyState)>(
        slot_content("USER32.dll!GetAsyncKeyState"));
    const auto keyboard = reinterpret_cast<decltype(&u::GetKeyboardState)>(
        slot_content("USER32.dll!GetKeyboardState"));
    const auto read_pad = reinterpret_cast<decltype(&os::xinput1_4::XInputGetState)>(
        slot_content("XINPUT1_4.dll!XInputGetState"));

    std::atomic<bool> stop{false};
    std::atomic<std::size_t> reads{0};
    std::atomic<std::size_t> pumps{0};
    // Until the game's threads have done `n` more rounds each.
    const auto let_the_game_run = [&](std::size_t n) {
        const std::size_t r = reads.load() + n, p = pumps.load() + n;
        while (reads.load() < r || pumps.load() < p) std::this_thread::yield();
    };
    std::vector<std::thread> game;
    // The window thread: the user types and clicks, the game pumps its messages.
    game.emplace_back([&] {
        for (int i = 0; !stop.load(); ++i) {
            os::press_key(i % 2 ? vk::kF6 : vk::kA);
            os::press_button(vk::kLeftButton);
            os::turn_wheel(120, false);
            os::release_button(vk::kLeftButton);
            os::release_key(i % 2 ? vk::kF6 : vk::kA);
            game_input().pump_messages();
            pumps.fetch_add(1);
        }
    });
    // Two input threads read keys, the keyboard and the pad through the game's slots, by
    // whatever function those slots hold at the moment.
    for (int t = 0; t < 2; ++t) {
        game.emplace_back([&] {
            std::uint8_t buffer[256];
            os::XINPUT_STATE state{};
            while (!stop.load()) {
                async_key(vk::kEscape);
                reinterpret_cast<decltype(&u::GetAsyncKeyState)>(
                    slot_content("USER32.dll!GetAsyncKeyState"))(vk::kA);
                keyboard(buffer);
                read_pad(0, &state);
                reads.fetch_add(1);
            }
        });
    }
    // On a loaded machine the game threads may not have run yet: let them read before the tick
    // starts, so that their reads overlap it (bounded, so a thread that never runs still fails
    // the check below instead of hanging).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reads.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The tick thread: holds open and closed, pointer samples and key polls, as the menu drives.
    let_the_game_run(1);
    for (int i = 0; i < 400; ++i) {
        if (i % 50 == 0) let_the_game_run(1);
        if (i % 3 == 0) ui_open();
        if (i % 7 == 0) ui_close();
        advance_ms(16);
        host().tick(1.0 / 60.0);
    }
    // Shutdown while the game goes on reading and dispatching.
    vorn_plugin_shutdown(plugin_api(host()));
    let_the_game_run(5);
    stop.store(true);
    for (std::thread& thread : game) thread.join();

    // Nothing stays hidden: the slots are the system's again and see the truth.
    EXPECT_EQ(slot_content("USER32.dll!GetAsyncKeyState"),
              reinterpret_cast<std::uintptr_t>(&u::GetAsyncKeyState));
    os::press_key(vk::kEscape);
    const vornsim::GameSaw saw = frame();
    EXPECT_TRUE(saw.async_down[vk::kEscape]);
    EXPECT_EQ(saw.pads[0].Gamepad.wButtons, os::XINPUT_GAMEPAD_A);
    os::press_key(vk::kF6);
    EXPECT_EQ(key_messages(frame(), vk::kF6), 1u);
}

}  // namespace
}  // namespace rakoda::test
