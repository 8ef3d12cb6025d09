#include "geometry/observation.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "store/path_text.h"

namespace rakoda {

void write_observation(const std::filesystem::path& directory, const VehicleCapture& capture) {
    if (const std::error_code error = make_directories(directory))
        throw std::filesystem::filesystem_error("create_directories", directory, error);
    // Text mode on purpose: this file is for people reading it on the platform.
    std::ofstream text(directory / "observation.txt", std::ios::out | std::ios::trunc);
    if (!text.is_open()) throw std::runtime_error("Cannot create diagnostic observation");

    text << "Read-only wheel observation; no stance writes\nmodel=" << std::hex << capture.model
         << "\nplate=" << capture.plate << "\nhandle=" << capture.ref.first << ':'
         << capture.ref.second << "\nvehicle=" << capture.vehicle << std::dec
         << "\nwheel_count=" << capture.wheel_count << '\n';

    for (const WheelSlot& slot : capture.wheels) {
        const bool readable = slot.readable == 1;
        text << "wheel_" << slot.component_index << '=' << std::hex << slot.wheel << std::dec
             << " readable=" << (readable ? 1 : 0) << '\n';
        if (!readable) continue;
        const std::string name = "wheel_" + std::to_string(slot.component_index) + ".bin";
        std::ofstream bin(directory / name, std::ios::out | std::ios::binary | std::ios::trunc);
        bin.write(reinterpret_cast<const char*>(slot.snapshot.data()),
                  static_cast<std::streamsize>(slot.snapshot.size()));
        bin.close();  // the bytes sit in the stream's buffer until then; only close sees a failure
        if (!bin) throw std::runtime_error("Incomplete wheel diagnostic");
    }
    text.flush();  // the whole text is still buffered: a write failure shows only here
    if (!text) throw std::runtime_error("Incomplete observation metadata");
}

}  // namespace rakoda
