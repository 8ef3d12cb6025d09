#include "local_names.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "Luau/Lexer.h"

namespace luau_compact {
namespace {

struct Binding {
    Luau::AstLocal* local;
    std::vector<Luau::Position> tokens;  // the declaring name, then each reference
};

// The bindings in the order they are declared, and the names that must stay as they are.
class Bindings : public Luau::AstVisitor {
  public:
    bool visit(Luau::AstExprLocal* node) override {
        references_[node->local].push_back(node->location.begin);
        return true;
    }
    bool visit(Luau::AstExprGlobal* node) override {
        kept.insert(node->name.value);
        return true;
    }
    bool visit(Luau::AstStatLocal* node) override {
        for (Luau::AstLocal* local : node->vars) declare(local);
        return true;
    }
    bool visit(Luau::AstStatLocalFunction* node) override {
        declare(node->name);
        return true;
    }
    bool visit(Luau::AstStatFor* node) override {
        declare(node->var);
        return true;
    }
    bool visit(Luau::AstStatForIn* node) override {
        for (Luau::AstLocal* local : node->vars) declare(local);
        return true;
    }
    bool visit(Luau::AstExprFunction* node) override {
        for (Luau::AstLocal* local : node->args) declare(local);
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
        std::vector<Binding> bindings;
        for (Luau::AstLocal* local : declared_) {
            std::vector<Luau::Position> tokens{local->location.begin};
            const auto found = references_.find(local);
            if (found != references_.end())
                tokens.insert(tokens.end(), found->second.begin(), found->second.end());
            bindings.push_back({local, std::move(tokens)});
        }
        // Referenced, never declared by a name token: an implicit `self`.
        std::set<Luau::AstLocal*> known(declared_.begin(), declared_.end());
        for (const auto& [local, positions] : references_)
            if (!known.count(local)) kept.insert(local->name.value);
        return bindings;
    }

    std::set<std::string> kept;

  private:
    void declare(Luau::AstLocal* local) {
        if (local->isExported)
            kept.insert(local->name.value);
        else
            declared_.push_back(local);
    }
    static void refuse(const char* what, const Luau::Location& where) {
        throw std::runtime_error(std::string(what) + " at line " +
                                 std::to_string(where.begin.line + 1) + " is not supported");
    }

    std::vector<Luau::AstLocal*> declared_;
    std::unordered_map<Luau::AstLocal*, std::vector<Luau::Position>> references_;
};

// Names in order of length: a..z A..Z _, then those followed by one more character, and so on.
class NameSource {
  public:
    explicit NameSource(const std::set<std::string>& taken) : taken_(taken) {}
    std::string next() {
        for (;;) {
            std::string name = spell(counter_++);
            if (!taken_.count(name) && !Luau::Lexer::isReserved(name) && !kContextual.count(name))
                return name;
        }
    }

  private:
    static constexpr std::string_view kFirst =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static constexpr std::string_view kRest =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    // Words Luau reads as keywords in some places.
    inline static const std::set<std::string> kContextual = {"continue", "export", "type",
                                                             "typeof"};

    static std::string spell(std::size_t n) {
        std::size_t count = kFirst.size();
        std::size_t length = 1;
        while (n >= count) {
            n -= count;
            count *= kRest.size();
            ++length;
        }
        std::string name(length, ' ');
        for (std::size_t i = length; i-- > 1;) {
            name[i] = kRest[n % kRest.size()];
            n /= kRest.size();
        }
        name[0] = kFirst[n];
        return name;
    }

    const std::set<std::string>& taken_;
    std::size_t counter_ = 0;
};

}  // namespace

std::map<Luau::Position, std::string> short_local_names(Luau::AstStatBlock& root) {
    Bindings collector;
    root.visit(&collector);
    std::vector<Binding> bindings = collector.finish();
    std::stable_sort(bindings.begin(), bindings.end(), [](const Binding& a, const Binding& b) {
        return a.tokens.size() > b.tokens.size();
    });
    NameSource names(collector.kept);
    std::map<Luau::Position, std::string> renamed;
    for (const Binding& binding : bindings) {
        const std::string name = names.next();
        for (const Luau::Position& token : binding.tokens) renamed[token] = name;
    }
    return renamed;
}

}  // namespace luau_compact
