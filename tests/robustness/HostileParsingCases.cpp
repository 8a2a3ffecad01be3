// Drawings far below the file-size limit whose parts, parsed naively, meet each other: attributes
// compared with every earlier one, entities looked up one by one, languages sought up the tree
// for every rule, substrings searched in long values, declarations copied for every selector of
// a list. Each loads, or fails at a named limit, at once.
#include "HostileFileCase.h"
#include "HostileSvgFiles.h"

namespace tests::hostile {

namespace {

// A few cases hold a limit's worth of parsed parts before they fail: 262 144 entities or 16 MiB
// of their text (24 and 48 MiB of growth), a million selector parts of up to 136 bytes in a
// list that grows by doubling (110 MiB). AddressSanitizer pads each small block and keeps freed
// ones in its quarantine, which takes these cases to 120 and 340 MiB; the bounds hold in both.
constexpr long kEntityLimitBoundKiB = 192 * 1024;
constexpr long kPartLimitBoundKiB = 384 * 1024;

}  // namespace

std::vector<FileCase> ParsingCases() {
    namespace sf = tests::svgfiles;
    std::vector<FileCase> cases = {
        // Each attribute was compared with every earlier one for repeats, and every lookup of
        // one scanned them all, again for every <use>.
        SvgCase(
            "SvgAHundredThousandAttributesOnOneElement", [] { return sf::ManyAttributes(100000); },
            Outcome::Loads),
        SvgCase(
            "SvgAnElementOfManyAttributesUsedManyTimes",
            [] { return sf::ManyAttributes(100000, 10000); }, Outcome::Loads),
        // Each declaration was compared with every earlier one, each reference with all of them.
        SvgCase(
            "SvgAHundredThousandEntityDeclarations", [] { return sf::ManyEntities(100000, 1); },
            Outcome::Loads),
        SvgCase(
            "SvgEntitiesReferencedHundredsOfThousandsOfTimes",
            [] { return sf::ManyEntities(20000, 400000); }, Outcome::Loads),
        FailingSvgCase(
            "SvgEntitiesPastTheLimit", [] { return sf::ManyEntities(262145, 1); },
            "XML: more than 262144 entities declared", kEntityLimitBoundKiB),
        FailingSvgCase(
            "SvgEntityExpansionPastTheBudget", [] { return sf::EntityExpansion(1000, 17000); },
            "XML: entity references expand to more than 16777216 bytes", kEntityLimitBoundKiB),
        // Every :lang() test walked up 250 ancestors, scanning each one's 200 attributes.
        SvgCase(
            "SvgLanguageRulesOverADeepTreeOfManyAttributes",
            [] { return sf::LanguageRules(2000, 250, 200); }, Outcome::Loads),
        // 20 000 classes, each test of a rule scanning the whole list.
        FailingSvgCase(
            "SvgClassListAgainstAsManyRules", [] { return sf::ClassRules(20000); }, "work limit"),
        // Every <g> looks up the 10 000 classes of each of its ancestors among the rules' keys.
        FailingSvgCase(
            "SvgDeepAncestorsWithLongClassLists", [] { return sf::AncestorClassLists(100, 10000); },
            "work limit"),
        // A million declarations of a property never used, once all kept as parsed: tens of times
        // their size.
        SvgCase(
            "SvgStyleAttributeOfMillionsOfDeclarations",
            [] { return sf::StyleAttribute("a:b;", 1000000); }, Outcome::Loads),
        // 20 000 selectors of one list each took a copy of its 20 000 declarations.
        SvgCase(
            "SvgSelectorListSharingOneLongBlock",
            [] { return sf::SharedDeclarations(20000, 20000); }, Outcome::Loads),
        // Each statement searched the rest of the sheet for a block to skip.
        SvgCase(
            "SvgAMillionAtRuleStatements", [] { return sf::AtRules(1000000); }, Outcome::Loads),
        FailingSvgCase(
            "SvgSelectorPastThePartLimit", [] { return sf::LongSelector(600000); },
            "too many selector parts and declarations", kPartLimitBoundKiB),
    };
    // Values of 2000 bytes from an entity, 2000 elements, rules that never match: "*=" searched
    // each value for a pattern of 1000 bytes at every position, the others compared or scanned
    // whole values; the bytes compared now spend StyleSheet::kMaxMatchBytes.
    struct Operator {
        const char* name;
        const char* op;
        int rules, patternBytes;
    };
    const Operator kOperators[] = {
        {"Substring", "*", 200, 1000}, {"Word", "~", 200, 1},    {"Prefix", "^", 200, 2000},
        {"Suffix", "$", 200, 2000},    {"Dash", "|", 200, 2000}, {"Equal", "", 200, 2000},
    };
    for (const Operator& o : kOperators) {
        cases.push_back(FailingSvgCase(
            std::string("SvgAttributeSelector") + o.name + "OverLongValues",
            [o] { return sf::AttributeSelectors(o.op, o.rules, 2000, 2000, o.patternBytes); },
            "work limit"));
    }
    return cases;
}

}  // namespace tests::hostile
