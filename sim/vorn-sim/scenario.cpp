/*
 * Turns scenario text into a list of steps and converts a step's words into numbers and switches.
 * parse_scenario takes the text line by line, split_words cuts each line and marks where an
 * option's '=' stands, and the parser then sorts the words into verb, positional words and
 * options. Whether a verb or option means anything is left to the code that plays the step. Bad
 * input is raised as ScenarioError with the line number in its message.
 */
#include "scenario.h"

#include <cctype>
#include <sstream>

namespace vornsim {

ScenarioError::ScenarioError(int line, const std::string& message)
    : std::runtime_error("scenario line " + std::to_string(line) + ": " + message) {}

std::string ScenarioStep::option(const std::string& key, const std::string& fallback) const {
    const auto it = options.find(key);
    return it == options.end() ? fallback : it->second;
}

const std::string& ScenarioStep::word(std::size_t n, const char* what) const {
    if (n >= words.size()) throw ScenarioError(line, verb + " needs " + what);
    return words[n];
}

// Base 0 lets the prefix choose the base, so 0x10 is 16 and 010 is 8. Comparing `used` with the
// length refuses trailing text such as 12abc.
int whole_number(const ScenarioStep& step, const std::string& text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used, 0);
        if (used == text.size()) return static_cast<int>(value);
    } catch (const std::exception&) {
    }
    throw ScenarioError(step.line, "not a whole number: " + text);
}

bool to_switch(const ScenarioStep& step, const std::string& text) {
    if (text == "on") return true;
    if (text == "off") return false;
    throw ScenarioError(step.line, "expected on or off, not " + text);
}

namespace {

struct Word {
    std::string text;
    // Counts in `text`, where the quotes are already gone, not in the raw line.
    std::size_t option_at = std::string::npos;  // the first '=' outside quotes
};

// Splits a line into words; a double-quoted run (also after "key=") is one word, quotes removed.
// Only an '=' outside quotes makes a word an option, so quoted text may hold any '='.
std::vector<Word> split_words(const std::string& text, int line) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size() || text[i] == '#') break;
        Word word;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
            if (text[i] == '"') {
                const std::size_t close = text.find('"', i + 1);
                if (close == std::string::npos) throw ScenarioError(line, "unclosed quote");
                // Quotes may open in mid-word: plate="AB 12" gives the text plate=AB 12 with
                // option_at 5.
                word.text.append(text, i + 1, close - i - 1);
                i = close + 1;
            } else {
                if (text[i] == '=' && word.option_at == std::string::npos)
                    word.option_at = word.text.size();
                word.text.push_back(text[i++]);
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace

std::vector<ScenarioStep> parse_scenario(const std::string& text) {
    std::vector<ScenarioStep> steps;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        std::vector<Word> words = split_words(raw, line);
        if (words.empty()) continue;
        ScenarioStep step;
        step.line = line;
        const std::size_t comment = raw.find('#');
        step.text = raw.substr(0, comment);
        // getline removes only '\n', so a line with CRLF ending still carries '\r' here.
        step.text.erase(step.text.find_last_not_of(" \t\r") + 1);
        step.text.erase(0, step.text.find_first_not_of(" \t"));
        step.verb = words.front().text;
        for (std::size_t w = 1; w < words.size(); ++w) {
            const Word& word = words[w];
            // A word that begins with '=' has no key and stays positional. A repeated key keeps
            // its last value.
            if (word.option_at != std::string::npos && word.option_at > 0)
                step.options[word.text.substr(0, word.option_at)] =
                    word.text.substr(word.option_at + 1);
            else
                step.words.push_back(word.text);
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace vornsim
