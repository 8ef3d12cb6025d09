/*
 * Copies the raw memory of a captured vehicle's four wheels, then saves it with the vehicle's
 * identity for people to inspect. The two steps share only the snapshots array: slot i there
 * belongs to capture.wheels[i], so both calls need the same capture. Writing touches no game
 * memory, and a wheel that could not be read costs only its own raw file.
 */
#include "geometry/observation.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "geometry/game_memory.h"
#include "store/path_text.h"

namespace rakoda {

void read_wheel_snapshots(const VehicleCapture& capture, WheelSnapshots& snapshots) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t wheel = capture.wheels[i].wheel;
        WheelSnapshot& s = snapshots[i];
        // A null wheel or a failed read clears the flag but not the bytes, so they count only
        // while readable is true.
        s.readable = wheel != 0 && read_game_memory(wheel, s.bytes.data(), s.bytes.size());
    }
}

void write_observation(const std::filesystem::path& directory, const VehicleCapture& capture,
                       const WheelSnapshots& snapshots) {
    if (const std::error_code error = make_directories(directory))
        throw std::filesystem::filesystem_error("create_directories", directory, error);
    // Text mode on purpose: this file is for people reading it on the platform.
    std::ofstream text(directory / "observation.txt", std::ios::out | std::ios::trunc);
    if (!text.is_open()) throw std::runtime_error("Cannot create diagnostic observation");

    // std::hex stays in force until std::dec, so the identity values print in hexadecimal without
    // a prefix (255 as ff) and the wheel count in decimal.
    text << "Read-only wheel observation; no stance writes\nmodel=" << std::hex << capture.model
         << "\nplate=" << capture.plate << "\nhandle=" << capture.ref.first << ':'
         << capture.ref.second << "\nvehicle=" << capture.vehicle << std::dec
         << "\nwheel_count=" << capture.wheel_count << '\n';

    for (std::size_t i = 0; i < 4; ++i) {
        const WheelSlot& slot = capture.wheels[i];
        const bool readable = snapshots[i].readable;
        text << "wheel_" << slot.component_index << '=' << std::hex << slot.wheel << std::dec
             << " readable=" << (readable ? 1 : 0) << '\n';
        // The text line above is already written, so an unreadable wheel still shows up there with
        // readable=0.
        if (!readable) continue;
        const std::string name = "wheel_" + std::to_string(slot.component_index) + ".bin";
        std::ofstream bin(directory / name, std::ios::out | std::ios::binary | std::ios::trunc);
        bin.write(reinterpret_cast<const char*>(snapshots[i].bytes.data()),
                  static_cast<std::streamsize>(snapshots[i].bytes.size()));
        bin.close();  // the bytes sit in the stream's buffer until then; only close sees a failure
        if (!bin) throw std::runtime_error("Incomplete wheel diagnostic");
    }
    text.flush();  // the whole text is still buffered: a write failure shows only here
    if (!text) throw std::runtime_error("Incomplete observation metadata");
}

}  // namespace rakoda
