#pragma once
// A script as Luau's parser reads it; the tree lives as long as this.

#include <string>

#include "Luau/Ast.h"
#include "Luau/Parser.h"

namespace rakoda::test {

struct ParsedScript {
    explicit ParsedScript(const std::string& source)
        : parsed(Luau::Parser::parse(source.data(), source.size(), names, allocator)) {}
    ParsedScript(const ParsedScript&) = delete;
    ParsedScript& operator=(const ParsedScript&) = delete;

    // Empty when it parses, else "MESSAGE at line N" for the first error.
    std::string error() const {
        if (parsed.errors.empty()) return {};
        const Luau::ParseError& first = parsed.errors.front();
        return first.getMessage() + " at line " +
               std::to_string(first.getLocation().begin.line + 1);
    }

    Luau::Allocator allocator;
    Luau::AstNameTable names{allocator};
    Luau::ParseResult parsed;
};

}  // namespace rakoda::test
