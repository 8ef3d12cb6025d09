/*
 * Splits a path into its root and the segments behind it by scanning characters. Text holds the
 * scanning rules for one style, and its root_length decides where the root ends; the free
 * functions then cut, drop or join only what follows that point. A root that is cut short comes
 * back empty, and each caller settles what that means. Only make_directories goes to the disk.
 */
#include "store/path_text.h"

#include <string>
#include <vector>

namespace rakoda {
namespace {

namespace fs = std::filesystem;
using string_type = fs::path::string_type;
using char_type = fs::path::value_type;

class Text {
  public:
    Text(const string_type& text, PathStyle style)
        : text_(text), windows_(style == PathStyle::windows) {}

    std::size_t size() const { return text_.size(); }
    char_type operator[](std::size_t at) const { return text_[at]; }
    bool windows() const { return windows_; }
    char_type separator() const { return windows_ ? char_type('\\') : char_type('/'); }

    bool is_separator(std::size_t at) const {
        // A position past the end is simply no separator, so callers may probe ahead without
        // checking the length; operator[] has no such check.
        return at < text_.size() &&
               (text_[at] == char_type('/') || (windows_ && text_[at] == char_type('\\')));
    }
    // The end of the segment that starts at `at`.
    std::size_t segment_end(std::size_t at) const {
        while (at < text_.size() && !is_separator(at)) ++at;
        return at;
    }
    // Past one separator at `at`, if there is one.
    std::size_t past_separator(std::size_t at) const { return is_separator(at) ? at + 1 : at; }
    bool is_drive(std::size_t at) const {
        if (text_.size() < at + 2 || text_[at + 1] != char_type(':')) return false;
        const char_type c = text_[at];
        return (c >= char_type('A') && c <= char_type('Z')) ||
               (c >= char_type('a') && c <= char_type('z'));
    }
    bool is_unc_word(std::size_t at) const {
        // A separator at at + 3 proves that the three letters before it exist, so they can be read
        // unchecked.
        if (!is_separator(at + 3)) return false;
        const auto is = [&](std::size_t i, char upper) {
            // Adding 32 turns an ASCII capital into its small letter: 'U' is 85, 'u' is 117.
            return text_[i] == char_type(upper) || text_[i] == char_type(upper + 32);
        };
        return is(at, 'U') && is(at + 1, 'N') && is(at + 2, 'C');
    }
    // "server\share" starting at `at`: the end of the share name with its separator, or empty
    // when either name is missing.
    std::optional<std::size_t> share_end(std::size_t at) const {
        // For "\\srv\data\x" and at = 2 the server ends at 5, the share at 10, and the result is
        // 11, just past the separator.
        const std::size_t server = segment_end(at);
        if (server == at || server >= text_.size()) return std::nullopt;
        const std::size_t share = segment_end(server + 1);
        if (share == server + 1) return std::nullopt;
        return past_separator(share);
    }

    std::optional<std::size_t> root_length() const {
        // A third separator in a row means there is no server name; such text falls through to the
        // run of separators below.
        if (windows_ && is_separator(0) && is_separator(1) && size() >= 3 && !is_separator(2)) {
            const bool prefix =
                (text_[2] == char_type('?') || text_[2] == char_type('.')) && is_separator(3);
            if (!prefix) return share_end(2);  // \\server\share
            // "\\?\UNC\" is 8 characters long, so the server name starts at 8.
            if (is_unc_word(4)) return share_end(8);
            // In "\\?\C:\" the drive takes positions 4 and 5, so the root is 7 long, or 6 without
            // the last separator.
            if (is_drive(4)) return past_separator(6);
            const std::size_t volume = segment_end(4);
            if (volume == 4) return std::nullopt;
            return past_separator(volume);
        }
        // "C:\x" has a root of 3, "C:x" one of 2.
        if (windows_ && is_drive(0)) return past_separator(2);
        std::size_t run = 0;
        while (is_separator(run)) ++run;
        return run;
    }

    // The root written with this style's separator; a run of separators alone (the POSIX root,
    // or "\" on the current drive) becomes one.
    string_type root_text(std::size_t length) const {
        string_type root = text_.substr(0, length);
        bool only_separators = true;
        for (std::size_t i = 0; i < root.size(); ++i) {
            if (is_separator(i))
                root[i] = separator();
            else
                only_separators = false;
        }
        // Other roots contain letters or signs and keep both leading separators: "//srv/data/"
        // becomes "\\srv\data\" in the Windows style, while "//" in the POSIX style becomes "/".
        if (!root.empty() && only_separators) root.resize(1);
        return root;
    }

  private:
    // A reference, not a copy: the string must outlive this object, so do not build one from a
    // temporary.
    const string_type& text_;
    bool windows_;
};

}  // namespace

std::optional<std::size_t> path_root_length(const string_type& text, PathStyle style) {
    return Text(text, style).root_length();
}

bool is_fully_qualified(const string_type& text, PathStyle style) {
    const Text t(text, style);
    const std::optional<std::size_t> root = t.root_length();
    if (!root || *root == 0) return false;
    if (!t.windows()) return true;
    // Having a root is not enough in the Windows style: "C:x" depends on the drive's current
    // folder and "\x" on the current drive.
    return (t.is_separator(0) && t.is_separator(1)) || (t.is_drive(0) && t.is_separator(2));
}

fs::path parent_directory(const fs::path& file, PathStyle style) {
    const Text text(file.native(), style);
    // A root that is cut short counts as no root here. For "C:\a\b.txt" the root is 3 and the
    // loops stop at 5 and then 4, giving "C:\a"; a bare file name gives an empty path.
    const std::size_t root = text.root_length().value_or(0);
    std::size_t end = text.size();
    while (end > root && !text.is_separator(end - 1)) --end;  // drop the last segment
    while (end > root && text.is_separator(end - 1)) --end;   // and the separators before it
    return fs::path(string_type(file.native().substr(0, end)));
}

std::optional<fs::path> normalize_lexically(const fs::path& path, PathStyle style) {
    const string_type& native = path.native();
    const Text text(native, style);
    const std::optional<std::size_t> root_length = text.root_length();
    if (!root_length) return std::nullopt;
    const string_type dot(1, char_type('.'));
    const string_type dot_dot(2, char_type('.'));

    std::vector<string_type> segments;
    for (std::size_t at = *root_length; at < text.size();) {
        const std::size_t end = text.segment_end(at);
        string_type segment = native.substr(at, end - at);
        // Advanced before the checks below, since each continue relies on it to reach the next
        // segment.
        at = text.past_separator(end);
        if (segment.empty() || segment == dot) continue;
        if (segment == dot_dot) {
            // A ".." that was kept cannot be cancelled by another: "a/../../b" drops "a", keeps
            // the second ".." and ends as "../b".
            if (!segments.empty() && segments.back() != dot_dot) {
                segments.pop_back();
                continue;
            }
            if (*root_length > 0) continue;  // nothing above the root
        }
        segments.push_back(std::move(segment));
    }

    string_type result = text.root_text(*root_length);
    // A root like "C:" (a drive's current folder) takes its first segment without a separator.
    bool joined =
        result.empty() || result.back() == text.separator() || result.back() == char_type(':');
    for (const string_type& segment : segments) {
        if (!joined) result += text.separator();
        result += segment;
        joined = false;
    }
    if (result.empty()) result = dot;
    return fs::path(result);
}

std::error_code make_directories(const fs::path& directory) {
    const Text text(directory.native(), platform::native_path_style());
    const std::optional<std::size_t> root = text.root_length();
    if (!root) return std::make_error_code(std::errc::invalid_argument);
    // Starting behind the root means that the drive or share itself is neither inspected nor
    // created.
    for (std::size_t at = *root; at < text.size();) {
        const std::size_t end = text.segment_end(at);
        // Doubled separators give an empty segment, which names no new level.
        if (end > at) {
            // Each level is the path from its start up to this segment: "C:\a", then "C:\a\b". If
            // a later level fails, the ones already created stay.
            const fs::path level(string_type(directory.native().substr(0, end)));
            platform::FileKind kind{};
            if (std::error_code error = platform::file_kind(level, kind)) return error;
            if (kind == platform::FileKind::missing) {
                if (std::error_code error = platform::make_directory(level)) return error;
            } else if (kind != platform::FileKind::directory) {
                return std::make_error_code(std::errc::not_a_directory);
            }
        }
        at = text.past_separator(end);
    }
    return {};
}

}  // namespace rakoda
