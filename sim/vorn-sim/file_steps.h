#pragma once
// The `file` steps of a scenario: place, damage and remove a file of the plugin's data folder or
// the menu's command file, before or while the plugin runs, to watch it refuse what is damaged
// and recover once the file is mended.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "scenario.h"

namespace vornsim {

// Where the names of a `file` step lead.
struct FilePlaces {
    std::filesystem::path data_folder;   // the plugin's data folder: "profiles/...", "ui/..."
    std::filesystem::path command_file;  // "commands"
    // "profile:NAME": the profile file of the named vehicle.
    std::function<std::filesystem::path(const ScenarioStep& step, const std::string& name)>
        profile_of;
};

// The profile file name the plugin gives a vehicle: 16 hexadecimal digits of the model, "__",
// the plate (upper case, trimmed) in hexadecimal, ".ini".
std::string profile_file_name(std::uint64_t model, const std::string& plate);

// Plays `file text|bytes|directory|link|delete PATH ...`; raises ScenarioError for a step it
// cannot play.
void play_file_step(const ScenarioStep& step, const FilePlaces& places);

}  // namespace vornsim
