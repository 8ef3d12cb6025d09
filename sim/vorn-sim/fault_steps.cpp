// The scenario steps that damage the game's memory and routines under the plugin, as the world
// simulation does: protected, read-only and unmapped pages under a vehicle's objects, a read that
// comes back short, and a routine that faults. On Windows each is the real thing (page
// protection, access violations), the short read answered by the world's ReadProcessMemory.

#include "scenario_runner.h"

namespace vornsim {
namespace {

PageAccess page_access(const ScenarioStep& step, const std::string& name) {
    if (name == "none") return PageAccess::none;
    if (name == "read-only") return PageAccess::read_only;
    if (name == "read-write") return PageAccess::read_write;
    throw ScenarioError(step.line, "access is none, read-only or read-write, not " + name);
}

std::size_t wheel_index(const ScenarioStep& step, const std::string& text) {
    const int index = whole_number(step, text);
    if (index < 0 || index > 3) throw ScenarioError(step.line, "a wheel is 0..3, not " + text);
    return static_cast<std::size_t>(index);
}

// vehicle | wheel-set | wheel:N | pose:N (where wheel N's current pose keeps its translation) |
// suspension:N
std::uint64_t part_address(const ScenarioStep& step, const VehicleObjects& objects,
                           const std::string& part) {
    if (part == "vehicle") return objects.vehicle;
    if (part == "wheel-set") return objects.wheel_set;
    const std::size_t colon = part.find(':');
    if (colon != std::string::npos) {
        const std::string kind = part.substr(0, colon);
        const std::size_t i = wheel_index(step, part.substr(colon + 1));
        if (kind == "wheel" && i < objects.wheels.size()) return objects.wheels[i];
        if (kind == "pose" && i < objects.wheels.size()) return pose_translation(objects.wheels[i]);
        if (kind == "suspension" && i < objects.suspensions.size()) return objects.suspensions[i];
    }
    throw ScenarioError(step.line, "no part " + part + " (vehicle, wheel-set, wheel:N, pose:N, "
                                   "suspension:N)");
}

}  // namespace

// A part of the vehicle, optionally +OFFSET bytes into it (wheel:0+0xC20).
std::uint64_t ScenarioRunner::object_address(const ScenarioStep& step, std::size_t word) const {
    const VehicleObjects& objects = game_->objects(vehicle(step, word));
    const std::string& written = step.word(word + 1, "a part of the vehicle");
    const std::size_t plus = written.find('+');
    if (plus == std::string::npos) return part_address(step, objects, written);
    const int offset = whole_number(step, written.substr(plus + 1));
    if (offset < 0) throw ScenarioError(step.line, "a negative offset: " + written);
    return part_address(step, objects, written.substr(0, plus)) +
           static_cast<std::uint64_t>(offset);
}

bool ScenarioRunner::play_fault_step(const ScenarioStep& step) {
    if (step.verb == "protect") {
        game_->set_page_access(object_address(step, 0),
                               page_access(step, step.word(2, "none, read-only or read-write")));
    } else if (step.verb == "unmap") {
        game_->unmap_page(object_address(step, 0));
    } else if (step.verb == "short-read") {
        const std::uint64_t address = object_address(step, 0);
        if (to_switch(step, step.word(2, "on or off")))
            game_->short_read_at(address);
        else
            game_->end_short_read_at(address);
    } else if (step.verb == "fail-routine") {
        const std::string& rva = step.word(0, "a routine's offset in the image");
        game_->fail_routine(std::stoull(rva, nullptr, 0),
                            step.word(1, "on or off") == "on");
    } else if (step.verb == "reuse") {
        const auto it = vehicles_.find(step.word(0, "a vehicle name"));
        if (it == vehicles_.end()) throw ScenarioError(step.line, "no vehicle named " + step.words[0]);
        game_->reuse_reference(it->second.ref, it->second.design,
                               step.option("same_address", "no") == "yes");
    } else {
        return false;
    }
    return true;
}

}  // namespace vornsim
