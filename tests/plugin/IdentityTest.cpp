// What a host learns about the module before it makes any instance.
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "PluginFixture.h"
#include "VelcoraVersion.h"

using namespace host;

TEST_F(PluginTest, InformationRecordCarriesTheIdentity) {
    const auto info = plugin->Info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    // 2.3 tells hosts that the output is premultiplied.
    EXPECT_EQ(info->APIMinorVersion, 3u);
    EXPECT_EQ(info->PluginType, FF_SOURCE);
    EXPECT_EQ(std::memcmp(info->PluginUniqueID, "VLCR", 4), 0);
    const char expectedName[16] = {'V', 'e', 'l', 'c', 'o', 'r', 'a'};  // nine zero bytes follow
    EXPECT_EQ(std::memcmp(info->PluginName, expectedName, 16), 0);
}

TEST_F(PluginTest, ExtendedInformation) {
    const auto extended = plugin->GetExtendedInfo();
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->majorVersion, 2u);
    EXPECT_EQ(extended->minorVersion, 5u);
    EXPECT_EQ(extended->majorVersion, static_cast<uint32_t>(VELCORA_VERSION_MAJOR));
    EXPECT_EQ(extended->minorVersion, static_cast<uint32_t>(VELCORA_VERSION_MINOR));
    EXPECT_EQ(extended->description, "Weiche Maske auf durchsichtigem Hintergrund");
    EXPECT_EQ(extended->about, "Korvath");
    EXPECT_EQ(extended->extendedDataSize, 0u);
}

TEST_F(PluginTest, CapabilitiesOfASource) {
    const struct {
        uint32_t capability;
        uint32_t answer;
    } cases[] = {
        {FF_CAP_MINIMUM_INPUT_FRAMES, 0},
        {FF_CAP_MAXIMUM_INPUT_FRAMES, 0},
        {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, FF_FALSE},
        {FF_CAP_SET_TIME, FF_TRUE},
        {0, FF_FALSE},
        {12345, FF_FALSE},
    };
    for (const auto& c : cases) EXPECT_EQ(plugin->Caps(c.capability), c.answer) << c.capability;
}

TEST_F(PluginTest, RetiredAndUnknownCodesFail) {
    for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 52u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(plugin->CallUInt(code, 0), FF_FAIL) << code;
}

TEST_F(PluginTest, PointerQueriesFailWithThePatternNotNull) {
    const FFMixed badName = plugin->Call(FF_GET_PARAMETER_NAME, FFMixed{999});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(badName.PointerValue), 0xFFFFFFFFu);
    const FFMixed shortName = plugin->Call(FF_GET_PLUGIN_SHORT_NAME, FFMixed{0});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(shortName.PointerValue), 0xFFFFFFFFu);
}

// Hosts ask for the size first, then hand in a buffer of that many words; each pixel is one word
// R << 24 | G << 16 | B << 8 | A, so on x86 its bytes lie in memory as A, B, G, R.
TEST_F(PluginTest, ThumbnailComesAsSizeThenPackedPixels) {
    GetThumbnailStruct sizeQuery{7, 9, nullptr};
    ASSERT_EQ(plugin->CallPointer(FF_GET_THUMBNAIL, &sizeQuery), FF_SUCCESS);
    ASSERT_EQ(sizeQuery.width, 160u);
    ASSERT_EQ(sizeQuery.height, 90u);

    const size_t count = size_t{sizeQuery.width} * sizeQuery.height;
    const uint32_t sentinel = 0xA5A5A5A5u;
    std::vector<uint32_t> words(count + 16, sentinel);
    GetThumbnailStruct pixelQuery{0, 0, words.data()};
    ASSERT_EQ(plugin->CallPointer(FF_GET_THUMBNAIL, &pixelQuery), FF_SUCCESS);
    EXPECT_EQ(pixelQuery.width, 160u);
    EXPECT_EQ(pixelQuery.height, 90u);
    for (size_t i = count; i < words.size(); ++i) ASSERT_EQ(words[i], sentinel) << "past the end";

    std::ifstream file(VELCORA_THUMBNAIL_PATH, std::ios::binary);
    const std::vector<uint8_t> rgba{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(rgba.size(), 4 * count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &rgba[4 * i];
        const uint32_t expected =
            uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        ASSERT_EQ(words[i], expected) << "pixel " << i;
    }
    // The default mask, a soft edge along the bottom: clear at the top row, dense at the bottom.
    EXPECT_EQ(words[0] & 0xFFu, 0u);
    EXPECT_GT(words[count - 1] & 0xFFu, 200u);
    EXPECT_EQ(words[count - 1] >> 8, 0xFFFFFFu);
}
