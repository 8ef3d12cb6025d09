#pragma once
// The text of the standard error an action raises, for tables of expected refusals.

#include <exception>
#include <functional>
#include <string>

namespace rakoda::test {

// "no error" when the action completes.
inline std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace rakoda::test
