#include "script/script_globals.h"

#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "Luau/Ast.h"
#include "script/parsed_script.h"

namespace rakoda::test {
namespace {

const std::set<std::string_view> kBaseFunctions = {
    "assert", "error", "ipairs", "next", "pairs", "pcall", "select", "tonumber", "tostring",
    "type", "rawequal", "rawget", "rawset", "setmetatable", "getmetatable", "xpcall"};

const std::map<std::string_view, std::set<std::string_view>> kLibraries = {
    {"string", {"byte", "char", "find", "format", "gmatch", "gsub", "len", "lower", "match",
                "rep", "reverse", "sub", "upper"}},
    {"table", {"concat", "insert", "remove", "sort"}},
    {"math", {"abs", "ceil", "floor", "fmod", "huge", "max", "min", "pi", "sqrt", "sin", "cos"}},
    {"os", {"clock", "time"}},
    {"bit32", {"band", "bnot", "bor", "btest"}},
};

constexpr std::string_view kHostTable = "vorn";

// Lines strictly between "-- adapter begins" and "-- adapter ends"; none without both.
std::pair<int, int> adapter_lines(const std::string& source) {
    // The last of several equal markers counts. The whole line must match, so an indented marker
    // is not seen.
    std::istringstream in(source);
    std::string text;
    int first = 0, last = 0;
    for (int number = 1; std::getline(in, text); ++number) {
        if (text == "-- adapter begins") first = number;
        if (text == "-- adapter ends") last = number;
    }
    // Real lines count from 1, so with {0, 0} every line is past the end and any use of the host
    // table is refused.
    if (first == 0 || last <= first) return {0, 0};
    return {first, last};
}

class GlobalUse : public Luau::AstVisitor {
  public:
    explicit GlobalUse(std::pair<int, int> adapter) : adapter_(adapter) {}

    bool visit(Luau::AstExprIndexName* node) override {
        const Luau::AstExprGlobal* global = node->expr->as<Luau::AstExprGlobal>();
        // Returning true passes the inner global to the next visit, which judges the host table by
        // line and accepts a base function.
        if (!global || global->name == kHostTable.data() || kBaseFunctions.count(global->name.value))
            return true;
        const auto library = kLibraries.find(global->name.value);
        if (library == kLibraries.end() || !library->second.count(node->index.value))
            refuse(std::string(global->name.value) + "." + node->index.value, *global);
        // Going on would meet the library name alone, and `math.floor` would be refused as a bare
        // `math`.
        return false;
    }
    bool visit(Luau::AstExprGlobal* node) override {
        const std::string_view name = node->name.value;
        const int line = static_cast<int>(node->location.begin.line) + 1;
        if (name == kHostTable) {
            if (line <= adapter_.first || line >= adapter_.second)
                refuse(std::string(name) + " outside the adapter", *node);
        } else if (!kBaseFunctions.count(name)) {
            refuse(std::string(name), *node);  // a library not taken by a kept field, or unknown
        }
        return false;
    }
    // Targets are kept apart from reads because the plain visit accepts `pairs`, so `pairs = f`
    // has to be caught as a write.
    bool visit(Luau::AstStatAssign* node) override {
        for (Luau::AstExpr* var : node->vars) assigned(var);
        for (Luau::AstExpr* value : node->values) value->visit(this);
        return false;
    }
    bool visit(Luau::AstStatCompoundAssign* node) override {
        assigned(node->var);
        node->value->visit(this);
        return false;
    }
    bool visit(Luau::AstStatFunction* node) override {
        assigned(node->name);
        node->func->visit(this);
        return false;
    }

    void refuse(const std::string& what, const Luau::AstNode& where) {
        refusals.push_back("refused: " + what + " at line " +
                           std::to_string(where.location.begin.line + 1));
    }

    std::vector<std::string> refusals;

  private:
    void assigned(Luau::AstExpr* target) {
        if (const Luau::AstExprGlobal* global = target->as<Luau::AstExprGlobal>())
            refuse(std::string("a write of the global ") + global->name.value, *global);
        else
            target->visit(this);
    }

    std::pair<int, int> adapter_;
};

}  // namespace

std::vector<std::string> refused_globals(const std::string& source) {
    const ParsedScript script(source);
    if (const std::string error = script.error(); !error.empty())
        return {"refused: the script does not parse: " + error};
    GlobalUse use(adapter_lines(source));
    script.parsed.root->visit(&use);
    return use.refusals;
}

}  // namespace rakoda::test
