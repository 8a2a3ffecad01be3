// The parameter set as a host lists, writes, reads and watches it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "MaskOptions.h"
#include "PluginFixture.h"

using namespace host;

namespace {

// One row per parameter. A row's position in the table is its parameter index, so the order of
// rows is part of what is checked.
struct Declared {
    const char* label;
    uint32_t type;
    float defaultValue;
    float min, max;  // 0..1 where none is declared
    // Empty where the parameter belongs to no group.
    const char* group;
    std::vector<std::pair<std::string, float>> elements;
    // Whether it is shown right after instantiation, in mode 0 (Unten): the general and edge
    // parameters 0 to 8 are, the groups Form and Datei are not.
    bool visible;
};

const std::vector<Declared>& Table() {
    static const std::vector<Declared> table = {
        {"Position",
         FF_TYPE_OPTION,
         0,
         0,
         1,
         "",
         {{"Unten", 0},
          {"Oben", 1},
          {"Links", 2},
          {"Rechts", 3},
          {"Rahmen", 4},
          {"Form", 5},
          {"Datei", 6}},
         true},
        {"Weiche Kante px", FF_TYPE_STANDARD, 100, 0, 20000, "", {}, true},
        {"Versatz px", FF_TYPE_STANDARD, -23, -20000, 20000, "", {}, true},
        {"Sanfter Verlauf", FF_TYPE_BOOLEAN, 1, 0, 1, "", {}, true},
        {"Umkehren", FF_TYPE_BOOLEAN, 0, 0, 1, "", {}, true},
        {"Farbe Rot", FF_TYPE_RED, 0, 0, 1, "Farbe", {}, true},
        {"Farbe Gruen", FF_TYPE_GREEN, 0, 0, 1, "Farbe", {}, true},
        {"Farbe Blau", FF_TYPE_BLUE, 0, 0, 1, "Farbe", {}, true},
        {"Deckkraft", FF_TYPE_ALPHA, 1, 0, 1, "Farbe", {}, true},
        {"Form", FF_TYPE_OPTION, 0, 0, 1, "Form", {{"Rechteck", 0}, {"Kreis", 1}}, false},
        {"An Bildgroesse anpassen", FF_TYPE_BOOLEAN, 1, 0, 1, "Form", {}, false},
        {"Breite px", FF_TYPE_STANDARD, 1000, 1, 20000, "Form", {}, false},
        {"Hoehe px", FF_TYPE_STANDARD, 1000, 1, 20000, "Form", {}, false},
        {"Eckenradius px", FF_TYPE_STANDARD, 100, 0, 10000, "Form", {}, false},
        {"Position X px", FF_TYPE_STANDARD, 0, -20000, 20000, "Form", {}, false},
        {"Position Y px", FF_TYPE_STANDARD, 0, -20000, 20000, "Form", {}, false},
        {"Drehung", FF_TYPE_STANDARD, 0, -180, 180, "Form", {}, false},
        {"Maskendatei", FF_TYPE_FILE, 0, 0, 1, "Datei", {}, false},
        {"Maske aus",
         FF_TYPE_OPTION,
         0,
         0,
         1,
         "Datei",
         {{"Automatisch", 0}, {"Transparenz", 1}, {"Helligkeit", 2}},
         false},
        {"Groesse", FF_TYPE_OPTION, 0, 0, 1, "Datei", {{"Strecken", 0}, {"Einpassen", 1}}, false},
        {"Weichzeichnen px", FF_TYPE_STANDARD, 0, 0, 1000, "Datei", {}, false},
    };
    return table;
}

constexpr uint32_t kMaskFile = 17;

// Fetches the pending events, which also removes them: tests call this once to discard what a
// setup step raised, then again to see just the effect of the next write. The indices are sorted,
// so expectations do not depend on the order of delivery.
std::vector<uint32_t> VisibilityEvents(Instance& instance) {
    std::vector<uint32_t> indices;
    const auto events = instance.ParameterEvents();
    EXPECT_TRUE(events);
    if (!events) return indices;
    for (const ParamEventStruct& event : *events) {
        EXPECT_EQ(event.eventFlags, FF_EVENT_FLAG_VISIBILITY);
        indices.push_back(event.ParameterNumber);
    }
    std::sort(indices.begin(), indices.end());
    return indices;
}

// Asks each of the 21 parameters for its present state, where VisibilityEvents tells what changed.
// The result is ascending by construction.
std::vector<uint32_t> VisibleSet(const Instance& instance) {
    std::vector<uint32_t> visible;
    for (uint32_t index = 0; index < 21; ++index)
        if (instance.Visibility(index) == 1) visible.push_back(index);
    return visible;
}

}  // namespace

TEST_F(PluginTest, ParameterTableAsAHostListsIt) {
    const auto& table = Table();
    // The count has to match before the loop, which uses each row number as a parameter index.
    ASSERT_EQ(plugin->NumParameters(), table.size());
    auto instance = Instantiate(16, 16);
    for (uint32_t index = 0; index < table.size(); ++index) {
        SCOPED_TRACE(table[index].label);
        const Declared& d = table[index];
        EXPECT_EQ(plugin->ParameterName(index), std::string(d.label));
        EXPECT_EQ(plugin->ParameterType(index), d.type);
        // A file parameter holds text, so its default and its value are read as strings and the
        // row's number is left out.
        if (d.type == FF_TYPE_FILE) {
            EXPECT_EQ(plugin->ParameterDefaultText(index), std::string());
            EXPECT_EQ(instance->GetText(index), std::string());
        } else {
            EXPECT_EQ(plugin->ParameterDefaultFloat(index), d.defaultValue);
            EXPECT_EQ(instance->GetFloat(index), d.defaultValue);
        }
        const auto range = plugin->ParameterRange(index);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->min, d.min);
        EXPECT_EQ(range->max, d.max);
        const auto group = plugin->ParameterGroup(index);
        // A host may get no answer or an empty string for a parameter without a group; both count
        // as none.
        if (*d.group == '\0')
            EXPECT_TRUE(!group || group->empty());
        else
            EXPECT_EQ(group, std::string(d.group));
        ASSERT_EQ(plugin->NumParameterElements(index), d.elements.size());
        for (uint32_t e = 0; e < d.elements.size(); ++e) {
            EXPECT_EQ(plugin->ParameterElementName(index, e), d.elements[e].first);
            EXPECT_EQ(plugin->ParameterElementValue(index, e), d.elements[e].second);
            EXPECT_EQ(instance->ElementName(index, e), d.elements[e].first);
        }
        EXPECT_EQ(plugin->ParameterVisibility(index), d.visible ? 1u : 0u);
        EXPECT_EQ(instance->Visibility(index), d.visible ? 1u : 0u);
        EXPECT_EQ(plugin->ParameterUsage(index), 0u);
    }
    const std::vector<std::string> extensions = {"png", "jpg", "jpeg", "tif", "tiff",
                                                 "psd", "svg", "bmp",  "tga"};
    // The list is compared in order as well, since a host asks for extensions by position.
    ASSERT_EQ(plugin->NumFileExtensions(kMaskFile), extensions.size());
    for (uint32_t e = 0; e < extensions.size(); ++e)
        EXPECT_EQ(plugin->FileExtension(kMaskFile, e), extensions[e]);
    EXPECT_EQ(plugin->NumFileExtensions(0), 0u);
    // Writing the defaults at instantiation raised nothing.
    EXPECT_TRUE(VisibilityEvents(*instance).empty());
}

TEST_F(PluginTest, WrongIndicesAreRefusedWithoutEffect) {
    auto instance = Instantiate(16, 16);
    // Valid indices run from 0 to 20, so 21 is the first one past the end; 0xFFFFFFFF is the
    // largest a host can send.
    for (uint32_t index : {21u, 22u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(instance->SetFloat(index, 3.0f), FF_FAIL) << index;
        EXPECT_EQ(plugin->ParameterType(index), FF_FAIL);
        EXPECT_FALSE(plugin->ParameterName(index));
        EXPECT_FALSE(plugin->ParameterRange(index));
        EXPECT_EQ(plugin->ParameterVisibility(index), FF_FAIL);
        // Reading a value has no failure code: an unknown index reads as 0, and the 3.0 written
        // above must not show up here.
        EXPECT_EQ(instance->GetFloat(index), 0.0f);
    }
    EXPECT_EQ(instance->GetText(kMaskFile), std::string());
    // Position has the elements 0 to 6, so 7 is the first one past its end.
    GetParameterElementNameStruct badElement{0, 7};
    EXPECT_EQ(plugin->CallPointer(FF_GET_PARAMETER_ELEMENT_VALUE, &badElement), FF_FAIL);
    EXPECT_FALSE(plugin->ParameterElementName(0, 7));
    EXPECT_FALSE(plugin->FileExtension(kMaskFile, 9));  // the first past the nine
    EXPECT_TRUE(VisibilityEvents(*instance).empty());
}

TEST_F(PluginTest, ValuesAreStoredUnclampedAndShownPerInstance) {
    auto instance = Instantiate(16, 16);
    // Each value lies outside its declared range: softness -5 under 0, rotation 720 over 180,
    // opacity 3.5 over 1 and corner radius 1e30 over 10000. The range informs the host; it does
    // not limit what is stored.
    const std::pair<uint32_t, float> writes[] = {{1, -5.0f}, {16, 720.0f}, {8, 3.5f}, {13, 1e30f}};
    for (const auto& [index, value] : writes) {
        EXPECT_EQ(instance->SetFloat(index, value), FF_SUCCESS);
        EXPECT_EQ(instance->GetFloat(index), value);
    }
    EXPECT_EQ(instance->Display(16), std::string("720"));
    EXPECT_EQ(instance->Display(1), std::string("-5"));
    // Written out in full, 1e30 has 31 digits, so the text has to be shortened to stay within 15
    // characters.
    EXPECT_LE(instance->Display(13)->size(), 15u);
    // This path is 16 characters long, one more than the limit checked for the number, and still
    // has to be shown whole.
    ASSERT_EQ(instance->SetText(kMaskFile, "/masken/logo.png"), FF_SUCCESS);
    EXPECT_EQ(instance->Display(kMaskFile), std::string("/masken/logo.png"));
    auto other = Instantiate(16, 16);
    EXPECT_EQ(other->Display(16), std::string("0")) << "each instance keeps its own values";
}

TEST_F(PluginTest, VisibilityFollowsTheModeShapeAndFit) {
    auto instance = Instantiate(16, 16);
    // Shape mode with the defaults Shape 0 and FitToFrame 1: width and height stay hidden.
    ASSERT_EQ(instance->SetFloat(0, render::ModeShape), FF_SUCCESS);
    // Softness, offset and smoothing (1 to 3) are shown in bottom mode and in shape mode, so they
    // raise no event here.
    EXPECT_EQ(VisibilityEvents(*instance), (std::vector<uint32_t>{9, 10, 13, 14, 15, 16}));
    ASSERT_EQ(instance->SetFloat(10, 0.0f), FF_SUCCESS);
    // Once the shape no longer takes its size from the viewport, width and height (11 and 12)
    // appear.
    EXPECT_EQ(VisibilityEvents(*instance), (std::vector<uint32_t>{11, 12}));
    ASSERT_EQ(instance->SetFloat(9, render::ShapeEllipse), FF_SUCCESS);
    // An ellipse has no corners, so the one change is that the corner radius (13) disappears.
    EXPECT_EQ(VisibilityEvents(*instance), (std::vector<uint32_t>{13}));
    EXPECT_EQ(VisibleSet(*instance),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16}));
    // The same value again runs nothing.
    ASSERT_EQ(instance->SetFloat(9, render::ShapeEllipse), FF_SUCCESS);
    ASSERT_EQ(instance->SetFloat(0, render::ModeShape), FF_SUCCESS);
    EXPECT_TRUE(VisibilityEvents(*instance).empty());
}

TEST_F(PluginTest, ModeValuesRoundHalfAwayFromZero) {
    // The mode itself, inversion, colour and opacity are shown in every case below.
    const std::vector<uint32_t> always = {0, 4, 5, 6, 7, 8};
    // Returns the sorted union, because VisibleSet lists its indices in ascending order and the
    // vectors are compared element by element.
    const auto with = [&](std::vector<uint32_t> extra) {
        extra.insert(extra.end(), always.begin(), always.end());
        std::sort(extra.begin(), extra.end());
        return extra;
    };
    // The case 4.5 settles the rounding rule: rounding half to even would give 4, the frame, and
    // hide 9 to 16. With 5.5 both rules arrive at 6.
    const struct {
        float mode;
        std::vector<uint32_t> visible;
    } cases[] = {
        {5.5f, with({17, 18, 19, 20})},                  // rounds to 6: file
        {4.5f, with({1, 2, 3, 9, 10, 13, 14, 15, 16})},  // rounds to 5: shape
        {-0.5f, with({1, 2, 3})},                        // rounds to -1: no element
        {4.4f, with({1, 2, 3})},                         // frame
        {std::numeric_limits<float>::quiet_NaN(), with({1, 2, 3})},
    };
    for (const auto& c : cases) {
        // A fresh instance for each case, so that no visibility is carried over from the mode
        // before.
        auto instance = Instantiate(16, 16);
        ASSERT_EQ(instance->SetFloat(0, c.mode), FF_SUCCESS);
        EXPECT_EQ(VisibleSet(*instance), c.visible) << c.mode;
    }
}

TEST_F(PluginTest, HalfIsFalseAndNaNAlwaysCountsAsAChange) {
    auto instance = Instantiate(16, 16);
    ASSERT_EQ(instance->SetFloat(0, render::ModeShape), FF_SUCCESS);
    // Discards the events of the switch to shape mode, so the next call shows the effect of
    // parameter 10 alone.
    VisibilityEvents(*instance);
    ASSERT_EQ(instance->SetFloat(10, 0.5f), FF_SUCCESS);  // 0.5 is not above one half
    EXPECT_EQ(VisibilityEvents(*instance), (std::vector<uint32_t>{11, 12}));

    // FitToFrame and Shape outside shape mode change nothing that is shown.
    ASSERT_EQ(instance->SetFloat(0, render::ModeBottom), FF_SUCCESS);
    VisibilityEvents(*instance);
    // This moves FitToFrame from 0.5, which counts as off, to on: in shape mode that would hide 11
    // and 12.
    ASSERT_EQ(instance->SetFloat(10, 1.0f), FF_SUCCESS);
    ASSERT_EQ(instance->SetFloat(9, render::ShapeEllipse), FF_SUCCESS);
    EXPECT_TRUE(VisibilityEvents(*instance).empty());

    // NaN differs from everything, itself included: each write runs the pass (which here finds
    // nothing to change, as NaN rounds to no element just like 0 shows the edge parameters).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(instance->SetFloat(0, render::ModeFile), FF_SUCCESS);
    VisibilityEvents(*instance);
    ASSERT_EQ(instance->SetFloat(0, nan), FF_SUCCESS);
    // Leaving file mode for NaN hides 17 to 20 and shows 1 to 3, which makes seven events.
    EXPECT_EQ(VisibilityEvents(*instance), (std::vector<uint32_t>{1, 2, 3, 17, 18, 19, 20}));
    // NaN never compares equal, so the stored value can only be recognised with isnan.
    EXPECT_TRUE(std::isnan(*instance->GetFloat(0)));
    ASSERT_EQ(instance->SetFloat(0, nan), FF_SUCCESS);
    EXPECT_TRUE(VisibilityEvents(*instance).empty());
}

TEST_F(PluginTest, EventsAreCollectedInTwoSteps) {
    auto instance = Instantiate(16, 16);
    ASSERT_EQ(instance->SetFloat(0, render::ModeFile), FF_SUCCESS);  // 7 parameters change
    // Without a buffer the call only reports how many events wait. The 999 shows that the number
    // passed in is overwritten.
    GetParamEventsStruct count{999, nullptr};
    ASSERT_EQ(plugin->CallPointer(FF_GET_PARAMETER_EVENTS, &count, instance->Handle()), FF_SUCCESS);
    EXPECT_EQ(count.numEvents, 7u);
    ParamEventStruct buffer[3] = {};
    // With a buffer, numEvents is its capacity on the way in and the number of events written on
    // the way out. Three of the seven are taken here.
    GetParamEventsStruct some{3, buffer};
    ASSERT_EQ(plugin->CallPointer(FF_GET_PARAMETER_EVENTS, &some, instance->Handle()), FF_SUCCESS);
    EXPECT_EQ(some.numEvents, 3u);
    // The waiting parameters are 1, 2, 3 and 17 to 20, and the first one delivered is the lowest.
    EXPECT_EQ(buffer[0].ParameterNumber, 1u);
    // A capacity of zero takes nothing even though a buffer is given, so 7 - 3 - 0 = 4 events
    // remain for the last check.
    GetParamEventsStruct none{0, buffer};
    ASSERT_EQ(plugin->CallPointer(FF_GET_PARAMETER_EVENTS, &none, instance->Handle()), FF_SUCCESS);
    EXPECT_EQ(none.numEvents, 0u);
    EXPECT_EQ(VisibilityEvents(*instance).size(), 4u) << "the rest stayed pending";
}

TEST_F(PluginTest, PathSetAndGetSemantics) {
    auto instance = Instantiate(16, 16);
    // A null text is accepted and reads back as the empty string.
    EXPECT_EQ(instance->SetText(kMaskFile, nullptr), FF_SUCCESS);
    EXPECT_EQ(instance->GetText(kMaskFile), std::string());
    // The same path twice, another path, then back to the first: every write succeeds and the last
    // one is what reads back.
    EXPECT_EQ(instance->SetText(kMaskFile, "/tmp/erste.png"), FF_SUCCESS);
    EXPECT_EQ(instance->SetText(kMaskFile, "/tmp/erste.png"), FF_SUCCESS);
    EXPECT_EQ(instance->SetText(kMaskFile, "/tmp/zweite.png"), FF_SUCCESS);
    EXPECT_EQ(instance->SetText(kMaskFile, "/tmp/erste.png"), FF_SUCCESS);
    EXPECT_EQ(instance->GetText(kMaskFile), std::string("/tmp/erste.png"));
    // Text hooks never touch the file and raise no parameter event.
    EXPECT_TRUE(VisibilityEvents(*instance).empty());
    EXPECT_TRUE(plugin->Log().Lines().empty());
}
