#include "separators.h"

#include <string>

#include "Luau/Lexer.h"

namespace luau_compact {

// Luau's lexer is the judge: the two texts joined must lex as exactly those two tokens. The pieces
// of an interpolated string (``a{`, `}b{`, `}c``) cannot be lexed alone, and nothing merges with
// their braces and backquotes.
bool need_separator(std::string_view left, std::string_view right) {
    if (left.size() > 1 && (left.front() == '`' || left.front() == '}')) return false;
    if (right.size() > 1 && right.front() == '}') return false;
    const std::string joined = std::string(left) + std::string(right);
    Luau::Allocator allocator;
    Luau::AstNameTable names(allocator);
    Luau::Lexer lexer(joined.data(), joined.size(), names);
    lexer.setSkipComments(false);
    if (lexer.next().type == Luau::Lexeme::Eof || lexer.getOffset() != left.size()) return true;
    if (lexer.next().type == Luau::Lexeme::Eof || lexer.getOffset() != joined.size()) return true;
    return lexer.next().type != Luau::Lexeme::Eof;
}

}  // namespace luau_compact
