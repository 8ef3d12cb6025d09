/*
 * Carries out one `file` step as a change on disk. play_file_step turns the PATH word into a real
 * path through resolve, decodes any content, and only then clears what is there and puts the new
 * entry in its place. Because decoding and the link's target come before the clearing, a step with
 * a bad escape, odd hex or a refused path raises ScenarioError and leaves the old entry as it was.
 * profile_file_name stands apart from this and builds a name without touching the disk.
 */
#include "file_steps.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace vornsim {

namespace fs = std::filesystem;

namespace {

// A path inside the data folder, or one of the named places; never one outside the game folder.
fs::path resolve(const ScenarioStep& step, const std::string& name, const FilePlaces& places) {
    if (name == "commands") return places.command_file;
    if (name.starts_with("profile:")) return places.profile_of(step, name.substr(8));
    // Normalising is textual and folds inner "..", so any climb out of the folder ends up at the
    // front: "ui/../../x" becomes "../x" and is refused below, while "profiles/../ui" becomes "ui"
    // and passes.
    const fs::path relative = fs::path(name).lexically_normal();
    // "." is the data folder itself, which "ui/.." also folds to; refusing it keeps `file delete`
    // from removing the whole folder. The empty test has to come first, since begin() of an empty
    // path has no element to read.
    if (relative.empty() || relative == "." || relative.is_absolute() || *relative.begin() == "..")
        throw ScenarioError(step.line, "not a path inside the data folder: " + name);
    return places.data_folder / relative;
}

// "\n", "\t" and "\\" stand for a line feed, a tab and a backslash.
std::string unescape(const ScenarioStep& step, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none, and
        // text[i] would no longer be part of the text.
        if (++i == text.size()) throw ScenarioError(step.line, "text ends in a backslash");
        switch (text[i]) {
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                throw ScenarioError(step.line, std::string("unknown escape \\") + text[i]);
        }
    }
    return out;
}

std::string from_hex(const ScenarioStep& step, const std::string& hex) {
    if (hex.size() % 2 != 0) throw ScenarioError(step.line, "bytes need two hex digits each");
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // Both digits are checked beforehand because stoi is more lenient: it would take "+5" or "
        // 5", and read "5g" as 5.
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            throw ScenarioError(step.line, "not hexadecimal: " + hex);
        // Each pair gives one byte, so "0aff" becomes the two bytes 0x0a and 0xff.
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Whatever is at the path goes first: a file, a link (not what it points at) or a directory.
void clear(const fs::path& path) {
    // With an error code remove_all does not throw, and a path where nothing exists yet is a
    // normal case.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void write_bytes(const ScenarioStep& step, const fs::path& path, const std::string& bytes) {
    // Without this, opening a link for writing would change the file it points at, and a directory
    // in the way could not be opened at all.
    clear(path);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw ScenarioError(step.line, "cannot write " + path.string());
}

}  // namespace

// Model 0x1a2b with plate " ab 1 " gives "0000000000001a2b__41422031.ini": the outer blanks go,
// the inner one stays as 20.
std::string profile_file_name(std::uint64_t model, const std::string& plate) {
    std::string trimmed = plate;
    // For a plate of blanks only, find_last_not_of returns npos, npos + 1 wraps to 0 and the whole
    // text is erased, leaving nothing after the "__".
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    char digits[17];
    std::snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(model));
    std::string name = std::string(digits) + "__";
    for (const char c : trimmed) {
        std::snprintf(digits, sizeof(digits), "%02x",
                      static_cast<unsigned>(std::toupper(static_cast<unsigned char>(c))));
        name += digits;
    }
    return name + ".ini";
}

void play_file_step(const ScenarioStep& step, const FilePlaces& places) {
    const std::string& action = step.word(0, "text, bytes, directory, link or delete");
    const fs::path path = resolve(step, step.word(1, "a path"), places);
    if (action == "text") {
        write_bytes(step, path, unescape(step, step.word(2, "the text")));
    } else if (action == "bytes") {
        write_bytes(step, path, from_hex(step, step.word(2, "the bytes in hexadecimal")));
    } else if (action == "directory") {
        clear(path);
        fs::create_directories(path);
    } else if (action == "link") {
        // The target obeys the same rules as the path, so a link can lead only to a named place or
        // into the data folder by its written name.
        const fs::path target = resolve(step, step.word(2, "the link's target"), places);
        clear(path);
        fs::create_directories(path.parent_path());
        fs::create_symlink(target, path);
    } else if (action == "delete") {
        clear(path);
    } else {
        throw ScenarioError(step.line, "file cannot " + action);
    }
}

}  // namespace vornsim
