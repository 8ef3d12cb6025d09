/*
 * Turns a Luau script into comparable text: the local bindings of the parsed tree are renamed in
 * place, the tree is encoded as JSON, and the position strings in that JSON are blanked. The
 * renaming must come before the encoding, which takes the names from the tree. A script that does
 * not parse returns its error text before the tree is touched.
 */
#include "script/script_tree.h"

#include <cctype>

#include "Luau/Ast.h"
#include "Luau/AstJsonEncoder.h"
#include "script/parsed_script.h"

namespace rakoda::test {
namespace {

// Names each binding where it is declared, in source order.
class NumberBindings : public Luau::AstVisitor {
  public:
    explicit NumberBindings(Luau::AstNameTable& names) : names_(names) {}

    bool visit(Luau::AstStatLocal* node) override {
        for (Luau::AstLocal* local : node->vars) number(local);
        return true;
    }
    bool visit(Luau::AstStatLocalFunction* node) override {
        number(node->name);
        // The JSON carries this name too, so the script's own name would otherwise remain in the
        // text.
        node->func->debugname = node->name->name;  // a local function is named after its binding
        return true;
    }
    bool visit(Luau::AstStatFor* node) override {
        number(node->var);
        return true;
    }
    bool visit(Luau::AstStatForIn* node) override {
        for (Luau::AstLocal* local : node->vars) number(local);
        return true;
    }
    bool visit(Luau::AstExprFunction* node) override {
        if (node->self != nullptr) number(node->self);
        for (Luau::AstLocal* local : node->args) number(local);
        return true;
    }
    // Luau's visitor skips type annotations by default; entering them reaches bindings declared
    // inside a typeof expression.
    bool visit(Luau::AstType*) override { return true; }

  private:
    void number(Luau::AstLocal* local) {
        // References point at the same AstLocal, so they take the new name along with the
        // declaration.
        local->name = names_.getOrAdd(("L" + std::to_string(++count_)).c_str());
    }

    Luau::AstNameTable& names_;
    int count_ = 0;
};

// The encoder writes every position as a string "line,column - line,column".
std::string without_positions(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        std::size_t j = i + 1;
        int numbers = 0;
        if (json[i] == '"') {
            // For "3,1 - 3,9" the four parts match in turn and j ends past the closing quote;
            // "3,1" stops at the second part with numbers at 1 and is copied unchanged.
            for (const char* part : {",", " - ", ",", "\""}) {
                const std::size_t digits = j;
                while (j < json.size() && std::isdigit(static_cast<unsigned char>(json[j]))) ++j;
                if (j == digits || json.compare(j, std::char_traits<char>::length(part), part) != 0)
                    break;
                j += std::char_traits<char>::length(part);
                ++numbers;
            }
        }
        if (numbers == 4) {
            out += "\"\"";
            i = j;
        } else {
            out += json[i++];
        }
    }
    return out;
}

}  // namespace

std::string normalized_tree(const std::string& source) {
    ParsedScript script(source);
    if (const std::string error = script.error(); !error.empty())
        return "does not parse: " + error;
    NumberBindings numbering(script.names);
    script.parsed.root->visit(&numbering);
    return without_positions(Luau::toJson(script.parsed.root));
}

}  // namespace rakoda::test
