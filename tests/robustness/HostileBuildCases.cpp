// Drawings whose heavy values the builder would copy or parse again for every descendant, every
// <use> or every reference: a long dash pattern or reference inherited by many shapes, a long
// style or transform on an element used many times, a gradient deep in a chain or in the tree
// referenced by many shapes, a filter list of a million functions. Each loads, or fails at a
// named limit, at once and in little memory.
#include "HostileFileCase.h"
#include "HostileSvgFiles.h"

namespace tests::hostile {

namespace {

std::string Repeated(const std::string& part, int count) {
    std::string s;
    s.reserve(part.size() * size_t(count));
    for (int i = 0; i < count; ++i) s += part;
    return s;
}

// `count` rects in a group with `groupAttributes`.
std::string ShapesInGroup(const std::string& groupAttributes, int count,
                          const std::string& shape = "<rect width=\"4\" height=\"4\"/>") {
    return tests::svgfiles::Drawing("<g " + groupAttributes + ">" + Repeated(shape, count) +
                                    "</g>");
}

// `uses` uses of a rect with `attributes`, each with `useAttributes(i)`.
std::string UsedManyTimes(const std::string& attributes, int uses,
                          std::string (*useAttributes)(int) = nullptr) {
    std::string body = "<defs><rect id=\"r\" width=\"4\" height=\"4\" " + attributes + "/></defs>";
    for (int i = 0; i < uses; ++i)
        body += "<use xlink:href=\"#r\" " + (useAttributes ? useAttributes(i) : std::string()) +
                "/>";
    return tests::svgfiles::Drawing(body);
}

std::string DistinctFill(int i) {
    return "fill=\"#" + std::to_string(100000 + i % 800000) + "\"";
}

std::string DashPattern(int entries) {
    return "stroke-dasharray=\"" + Repeated("1 ", entries) + "\"";
}

std::string LongReference(const char* property) {
    return std::string(property) + "=\"url(#" + std::string(1 << 20, 'a') + ") red\"";
}

// A gradient at the end of a chain of `depth` hrefs, painting `shapes` rects.
std::string GradientChain(int depth, int shapes) {
    std::string defs =
        "<linearGradient id=\"g0\"><stop offset=\"0\" stop-color=\"red\"/>"
        "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";
    for (int i = 1; i < depth; ++i)
        defs += "<linearGradient id=\"g" + std::to_string(i) + "\" xlink:href=\"#g" +
                std::to_string(i - 1) + "\"/>";
    const std::string fill = "fill=\"url(#g" + std::to_string(depth - 1) + ")\"";
    return tests::svgfiles::Drawing("<defs>" + defs + "</defs>" +
                                    Repeated("<rect width=\"4\" height=\"4\" " + fill + "/>",
                                             shapes));
}

// A gradient inside `depth` nested groups, painting `shapes` rects.
std::string NestedGradient(int depth, int shapes) {
    const std::string gradient =
        "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
        "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";
    return tests::svgfiles::Drawing(
        "<defs>" + Repeated("<g>", depth) + gradient + Repeated("</g>", depth) + "</defs>" +
        Repeated("<rect width=\"4\" height=\"4\" fill=\"url(#g)\"/>", shapes));
}

// The rows grow by 16 to 22 MiB in the default build. AddressSanitizer pads each small block and
// keeps freed ones in its quarantine: the rows that stroke 20 000 dashed shapes or keep a list of
// functions reach 110 MiB there, and the one that styles up to the limit, freeing millions of
// declarations, 270 MiB. Before the values were shared these rows took gigabytes.
constexpr long kQuarantineBoundKiB = 160 * 1024;
constexpr long kStyleLimitBoundKiB = 384 * 1024;

FileCase Bounded(FileCase c, long peakBoundKiB) {
    c.peakBoundKiB = peakBoundKiB;
    return c;
}

}  // namespace

std::vector<FileCase> BuildCases() {
    std::vector<FileCase> cases = {
        // Every rect held its own copy of the group's pattern (800 KiB each), stroked or not.
        SvgCase(
            "SvgDashPatternInheritedByManyShapes",
            [] { return ShapesInGroup(DashPattern(100000), 20000); }, Outcome::Loads),
        Bounded(SvgCase(
                    "SvgDashPatternInheritedByManyStrokedShapes",
                    [] { return ShapesInGroup("stroke=\"red\" " + DashPattern(20000), 20000); },
                    Outcome::Loads),
                kQuarantineBoundKiB),
        // Every rect held its own copy of a 1 MiB id, as its fill, its markers or its clip.
        SvgCase(
            "SvgLongFillReferenceInheritedByManyShapes",
            [] { return ShapesInGroup(LongReference("fill"), 20000); }, Outcome::Loads),
        SvgCase(
            "SvgLongMarkerReferenceInheritedByManyShapes",
            [] { return ShapesInGroup(LongReference("marker-start"), 20000, "<path d=\"M0 0L4 4\"/>"); },
            Outcome::Loads),
        SvgCase(
            "SvgLongClipReferenceOnAGroupOfManyShapes",
            [] {
                return ShapesInGroup("clip-path=\"url(#" + std::string(1 << 20, 'a') + ")\"",
                                     20000);
            },
            Outcome::Loads),
        // The style and transform of the used rect were parsed again for every <use>.
        SvgCase(
            "SvgLongStyleUsedManyTimes",
            [] { return UsedManyTimes("style=\"" + Repeated("fill:red;", 20000) + "\"", 20000); },
            Outcome::Loads),
        Bounded(SvgCase(
                    "SvgLongDashPatternStyleUsedManyTimes",
                    [] {
                        return UsedManyTimes("style=\"stroke:red;stroke-dasharray:" +
                                                 Repeated("1 ", 50000) + "\"",
                                             20000);
                    },
                    Outcome::Loads),
                kQuarantineBoundKiB),
        SvgCase(
            "SvgLongTransformUsedManyTimes",
            [] {
                return UsedManyTimes("transform=\"" + Repeated("translate(0) ", 10000) + "\"",
                                     20000);
            },
            Outcome::Loads),
        // Used under a different style each time, the long style is read again for each use,
        // up to the limit.
        FailingSvgCase(
            "SvgLongStyleUsedUnderManyStyles",
            [] {
                return UsedManyTimes("style=\"" + Repeated("fill:red;", 100000) + "\"", 100,
                                     DistinctFill);
            },
            "styling reads more than 64 MiB", kStyleLimitBoundKiB),
        // The gradient's style, and each of its ancestors', was computed from the root again
        // for every shape it paints.
        SvgCase(
            "SvgGradientAtTheEndOfALongChainPaintingManyShapes",
            [] { return GradientChain(250, 20000); }, Outcome::Loads),
        SvgCase(
            "SvgDeeplyNestedGradientPaintingManyShapes", [] { return NestedGradient(250, 20000); },
            Outcome::Loads),
        // Every function of the list was kept before the 64-primitive limit was checked.
        FailingSvgCase(
            "SvgFilterListOfAMillionFunctions",
            [] {
                return tests::svgfiles::Drawing("<rect width=\"4\" height=\"4\" filter=\"" +
                                                Repeated("invert(1) ", 1000000) + "\"/>");
            },
            "too many filter primitives", kQuarantineBoundKiB),
    };
    return cases;
}

}  // namespace tests::hostile
