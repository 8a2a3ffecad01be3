// What a host learns about the module before it makes any instance.
#include <cstring>

#include "PluginFixture.h"
#include "VelcoraVersion.h"

using namespace velcora::host;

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

TEST_F(PluginTest, ThumbnailIsNotOffered) {
    GetThumbnailStruct thumbnail{7, 9, nullptr};
    EXPECT_EQ(plugin->CallPointer(FF_GET_THUMBNAIL, &thumbnail), FF_FAIL);
    EXPECT_EQ(thumbnail.width, 0u);
    EXPECT_EQ(thumbnail.height, 0u);
}
