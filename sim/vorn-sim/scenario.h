#pragma once
// vorn-sim's scenario text: one step a line, a verb and its words; '#' starts a comment.
// Words may be quoted ("AB 12") and may be key=value options.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornsim {

struct ScenarioStep {
    int line = 0;
    std::string text;  // the line as written, without its comment
    std::string verb;
    std::vector<std::string> words;              // positional words after the verb
    std::map<std::string, std::string> options;  // key=value words

    // The option's value, or `fallback` when it was not given.
    std::string option(const std::string& key, const std::string& fallback) const;
    // The n-th positional word; raises ScenarioError naming the line when it is missing.
    const std::string& word(std::size_t n, const char* what) const;
};

class ScenarioError : public std::runtime_error {
  public:
    ScenarioError(int line, const std::string& message);
};

std::vector<ScenarioStep> parse_scenario(const std::string& text);

// A whole number as written in a step (decimal or 0x hex); raises ScenarioError otherwise.
int whole_number(const ScenarioStep& step, const std::string& text);
// "on" or "off"; raises ScenarioError otherwise.
bool to_switch(const ScenarioStep& step, const std::string& text);

}  // namespace vornsim
