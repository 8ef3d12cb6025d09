#include "local_names.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "Luau/Lexer.h"

namespace luau_compact {
namespace {

struct Binding {
    Luau::AstLocal* local;
    // Where a reference to its name could reach it: from its declaration to the end of the
    // scope that holds it, or a whole function or loop for what they declare; never less.
    Luau::Location reach;
    std::vector<Luau::Position> tokens;  // the declaring name, then each reference
};

// The bindings in the order they are declared, and the names that must stay as they are.
class Bindings : public Luau::AstVisitor {
  public:
    bool visit(Luau::AstStatBlock* node) override {
        within(node->location.end, node->body, nullptr);
        return false;
    }
    // The condition sees the body's locals.
    bool visit(Luau::AstStatRepeat* node) override {
        within(node->location.end, node->body->body, node->condition);
        return false;
    }
    bool visit(Luau::AstExprLocal* node) override {
        references_[node->local].push_back(node->location.begin);
        return true;
    }
    bool visit(Luau::AstExprGlobal* node) override {
        kept.insert(node->name.value);
        return true;
    }
    bool visit(Luau::AstStatLocal* node) override {
        for (Luau::AstLocal* local : node->vars) declare(local, to_scope_end(node));
        return true;
    }
    bool visit(Luau::AstStatLocalFunction* node) override {
        declare(node->name, to_scope_end(node));
        return true;
    }
    bool visit(Luau::AstStatFor* node) override {
        declare(node->var, node->location);
        return true;
    }
    bool visit(Luau::AstStatForIn* node) override {
        for (Luau::AstLocal* local : node->vars) declare(local, node->location);
        return true;
    }
    bool visit(Luau::AstExprFunction* node) override {
        for (Luau::AstLocal* local : node->args) declare(local, node->location);
        return true;
    }
    // Types can hold expressions (`typeof(x)`).
    bool visit(Luau::AstType*) override { return true; }
    bool visit(Luau::AstTypeReference* node) override {
        if (node->prefixLocal != nullptr)
            refuse("a type reached through a local", node->location);
        return true;
    }
    bool visit(Luau::AstStatClass* node) override {
        refuse("a class", node->location);
        return false;
    }

    std::vector<Binding> finish() {
        for (Binding& binding : declared_) {
            const auto found = references_.find(binding.local);
            if (found == references_.end()) continue;
            binding.tokens.insert(binding.tokens.end(), found->second.begin(), found->second.end());
            references_.erase(found);
        }
        // Referenced, never declared by a name token: an implicit `self`.
        for (const auto& [local, positions] : references_) kept.insert(local->name.value);
        return std::move(declared_);
    }

    std::set<std::string> kept;

  private:
    void within(const Luau::Position& end, const Luau::AstArray<Luau::AstStat*>& body,
                Luau::AstExpr* after) {
        scope_ends_.push_back(end);
        for (Luau::AstStat* statement : body) statement->visit(this);
        if (after != nullptr) after->visit(this);
        scope_ends_.pop_back();
    }
    Luau::Location to_scope_end(const Luau::AstStat* statement) const {
        return {statement->location.begin, scope_ends_.back()};
    }
    void declare(Luau::AstLocal* local, const Luau::Location& reach) {
        if (local->isExported)
            kept.insert(local->name.value);
        else
            declared_.push_back({local, reach, {local->location.begin}});
    }
    static void refuse(const char* what, const Luau::Location& where) {
        throw std::runtime_error(std::string(what) + " at line " +
                                 std::to_string(where.begin.line + 1) + " is not supported");
    }

    std::vector<Luau::Position> scope_ends_;
    std::vector<Binding> declared_;
    std::unordered_map<Luau::AstLocal*, std::vector<Luau::Position>> references_;
};

// Two bindings may share a name when neither is within reach of a token of the other: then
// every reference still finds the binding it found.
bool apart(const Binding& a, const Binding& b) {
    const auto reaches = [](const Binding& binding, const Luau::Position& token) {
        return binding.reach.begin <= token && token < binding.reach.end;
    };
    for (const Luau::Position& token : a.tokens)
        if (reaches(b, token)) return false;
    for (const Luau::Position& token : b.tokens)
        if (reaches(a, token)) return false;
    return true;
}

// The n-th name in order of length: a..z A..Z _, then those followed by one more character, and
// so on.
std::string spell(std::size_t n) {
    constexpr std::string_view first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    constexpr std::string_view rest =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    std::size_t count = first.size();
    std::size_t length = 1;
    while (n >= count) {
        n -= count;
        count *= rest.size();
        ++length;
    }
    std::string name(length, ' ');
    for (std::size_t i = length; i-- > 1;) {
        name[i] = rest[n % rest.size()];
        n /= rest.size();
    }
    name[0] = first[n];
    return name;
}

// Words Luau reads as keywords in some places.
const std::set<std::string> kContextual = {"continue", "export", "type", "typeof"};

}  // namespace

std::map<Luau::Position, std::string> short_local_names(Luau::AstStatBlock& root) {
    Bindings collector;
    root.visit(&collector);
    std::vector<Binding> bindings = collector.finish();
    std::stable_sort(bindings.begin(), bindings.end(), [](const Binding& a, const Binding& b) {
        return a.tokens.size() > b.tokens.size();
    });
    struct Name {
        std::string text;
        std::vector<const Binding*> holders;
    };
    std::vector<Name> names;  // shortest first
    std::size_t spelled = 0;
    std::map<Luau::Position, std::string> renamed;
    for (const Binding& binding : bindings) {
        auto name = std::find_if(names.begin(), names.end(), [&](const Name& candidate) {
            return std::all_of(candidate.holders.begin(), candidate.holders.end(),
                               [&](const Binding* holder) { return apart(*holder, binding); });
        });
        if (name == names.end()) {
            std::string text;
            do text = spell(spelled++);
            while (collector.kept.count(text) || Luau::Lexer::isReserved(text) ||
                   kContextual.count(text));
            name = names.insert(names.end(), {std::move(text), {}});
        }
        name->holders.push_back(&binding);
        for (const Luau::Position& token : binding.tokens) renamed[token] = name->text;
    }
    return renamed;
}

}  // namespace luau_compact
