/*
 * Rewrites a script token by token, using a parse only for what the tokens alone cannot tell. The
 * parse yields the header directives, the new local names and the places where statements begin,
 * the last two keyed by source position. A second lexing of the same source then copies each
 * token's bytes, swaps in a new name where one is recorded, and adds a blank only where two
 * neighbours would merge. The finished text is lexed once more against the written tokens before
 * it is returned.
 */
#include "compact.h"

#include <set>
#include <vector>

#include "Luau/Lexer.h"
#include "Luau/Parser.h"
#include "local_names.h"
#include "separators.h"

namespace luau_compact {
namespace {

// Byte offsets of a text's positions.
class Offsets {
  public:
    explicit Offsets(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') line_starts_.push_back(i + 1);
    }
    std::size_t at(const Luau::Position& position) const {
        return line_starts_.at(position.line) + position.column;
    }

  private:
    std::vector<std::size_t> line_starts_{0};
};

class StatementStarts : public Luau::AstVisitor {
  public:
    bool visit(Luau::AstStat* node) override {
        // A block is no statement of its own here; the statements inside it are still visited and
        // recorded.
        if (!node->is<Luau::AstStatBlock>()) starts.insert(node->location.begin);
        return true;
    }
    bool visit(Luau::AstType*) override { return false; }
    std::set<Luau::Position> starts;
};

[[noreturn]] void fail(const std::string& what, const Luau::Position& where) {
    throw std::runtime_error(what + " at line " + std::to_string(where.line + 1));
}

// The output read back must be the tokens written, one by one.
void check_tokens(const std::string& output, const std::vector<std::string>& tokens) {
    Luau::Allocator allocator;
    Luau::AstNameTable names(allocator);
    Luau::Lexer lexer(output.data(), output.size(), names);
    lexer.setSkipComments(true);
    const Offsets offsets(output);
    for (const std::string& token : tokens) {
        const Luau::Lexeme& read = lexer.next();
        const std::size_t begin = offsets.at(read.location.begin);
        // After next() the lexer's offset lies just past the token, so this range is its exact
        // text.
        if (read.type == Luau::Lexeme::Eof || output.compare(begin, lexer.getOffset() - begin, token) != 0)
            fail("the compacted script reads back as other tokens (\"" + token + "\")",
                 read.location.begin);
    }
    if (lexer.next().type != Luau::Lexeme::Eof)
        fail("the compacted script reads back with more tokens", lexer.current().location.begin);
}

}  // namespace

std::string compact(std::string_view source) {
    Luau::Allocator allocator;
    Luau::AstNameTable names(allocator);
    const Luau::ParseResult parsed =
        Luau::Parser::parse(source.data(), source.size(), names, allocator);
    if (!parsed.errors.empty())
        fail(parsed.errors.front().getMessage(), parsed.errors.front().getLocation().begin);

    std::string output;
    for (const Luau::HotComment& directive : parsed.hotcomments)
        if (directive.header) output += "--!" + directive.content + "\n";

    const std::map<Luau::Position, std::string> renamed = short_local_names(*parsed.root);
    StatementStarts statements;
    parsed.root->visit(&statements);
    const Offsets offsets(source);
    std::vector<std::string> tokens;
    Luau::Lexer lexer(source.data(), source.size(), names);
    lexer.setSkipComments(true);
    for (const Luau::Lexeme* token = &lexer.next(); token->type != Luau::Lexeme::Eof;
         token = &lexer.next()) {
        const Luau::Position begin = token->location.begin;
        const std::size_t offset = offsets.at(begin);
        std::string text(source.substr(offset, lexer.getOffset() - offset));
        if (const auto name = renamed.find(begin); name != renamed.end()) {
            if (token->type != Luau::Lexeme::Name) fail("a renamed binding is not a name", begin);
            text = name->second;
        }
        // The test uses the new names, since those are what end up side by side. For globals, `a=1
        // b=2` would join as `1b`, and b begins a statement, so a newline goes between.
        if (!tokens.empty() && need_separator(tokens.back(), text))
            output += statements.starts.count(begin) ? '\n' : ' ';
        output += text;
        // The move empties text, so it must come after the append to output.
        tokens.push_back(std::move(text));
    }
    output += '\n';
    check_tokens(output, tokens);
    return output;
}

}  // namespace luau_compact
