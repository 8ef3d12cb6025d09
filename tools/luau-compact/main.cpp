// luau-compact IN OUT: writes the compacted IN (compact.h) to OUT.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "compact.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: luau-compact IN OUT\n");
        return 2;
    }
    // Binary mode keeps the bytes as they are, so string contents and line ends reach the lexer
    // unchanged.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "luau-compact: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string source{std::istreambuf_iterator<char>(in), {}};
    std::string output;
    try {
        output = luau_compact::compact(source);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    // Opened only once compaction has succeeded, so a script that fails leaves an existing OUT as
    // it was.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << output;
    // A failed open or write leaves the stream in a failed state, which this one test catches.
    if (!out.flush()) {
        std::fprintf(stderr, "luau-compact: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
