// Drawings whose style sheets make naive selector matching slow, shared by the tests (which check
// what they load as) and the benchmarks (which time them).
#pragma once

#include <string>

namespace tests::svg {

// `count` rules ".cN g rect" and `count` rectangles, the Nth inside <g class="cN"><g>, each rule
// giving its rectangle its own fill (#0000NN modulo 256 in blue); about 70 bytes per pair. Every
// rule ends in `rect`, so an index of the rightmost compound alone leaves each rectangle with
// every rule to test.
inline std::string ManyDescendantRules(int count) {
    std::string doc = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><style>";
    for (int i = 0; i < count; ++i)
        doc += ".c" + std::to_string(i) + " g rect{fill:rgb(0,0," + std::to_string(i % 256) + ")}";
    doc += "</style>";
    for (int i = 0; i < count; ++i)
        doc += "<g class='c" + std::to_string(i) + "'><g><rect x='" + std::to_string(i % 100) +
               "' width='1' height='1'/></g></g>";
    return doc + "</svg>";
}

// The same shape of sheet with nothing to tell the rules apart: `count` rules "g rect" over
// `count` rectangles in <g>, so every rule can match every rectangle.
inline std::string IndistinctDescendantRules(int count) {
    std::string doc = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><style>";
    for (int i = 0; i < count; ++i) doc += "g rect{fill:rgb(0,0," + std::to_string(i % 256) + ")}";
    doc += "</style>";
    for (int i = 0; i < count; ++i) doc += "<g><rect width='1' height='1'/></g>";
    return doc + "</svg>";
}

}  // namespace tests::svg
