// The version resource as Windows reads it (the DLL's properties in Explorer, installers): the
// fixed numbers and the strings of the first language the DLL lists, read back through
// version.dll and compared with the version CMake holds.
#include <cstdint>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include "VelcoraVersion.h"
#include "WindowsTestSupport.h"

namespace tests::windows {
namespace {

std::wstring Widen(const char* ascii) {
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

class VersionResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = PathFromUtf8(VELCORA_PLUGIN_PATH).wstring();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version resource, error " << GetLastError();
        block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
            << "error " << GetLastError();
    }

    // The value at a VerQueryValueW sub-block path, or null (and a failure) if it is missing.
    const void* Query(const std::wstring& subBlock, UINT* length) {
        void* value = nullptr;
        *length = 0;
        const bool found = VerQueryValueW(block.data(), subBlock.c_str(), &value, length);
        EXPECT_TRUE(found) << "no " << std::string(subBlock.begin(), subBlock.end());
        return found ? value : nullptr;
    }

    std::wstring String(const std::wstring& name) {
        UINT translationLength = 0;
        const auto* translation =
            static_cast<const WORD*>(Query(L"\\VarFileInfo\\Translation", &translationLength));
        if (translation == nullptr || translationLength < 2 * sizeof(WORD)) {
            ADD_FAILURE() << "no language/code page pair in the translation table";
            return {};
        }
        wchar_t table[9];
        swprintf(table, 9, L"%04x%04x", translation[0], translation[1]);
        UINT length = 0;
        const auto* text = static_cast<const wchar_t*>(
            Query(L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + name, &length));
        // The length counts the closing zero.
        return text != nullptr && length > 0 ? std::wstring(text, length - 1) : std::wstring();
    }

    std::vector<unsigned char> block;
};

TEST_F(VersionResourceTest, FixedInfoCarriesTheProjectVersion) {
    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", &length));
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD high = MAKELONG(VELCORA_VERSION_MINOR, VELCORA_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, VELCORA_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "debug or pre-release flag set";
}

TEST_F(VersionResourceTest, StringsNameTheProduct) {
    const std::wstring quad = Widen(VELCORA_VERSION_QUAD);
    const struct {
        const wchar_t* name;
        std::wstring expected;
    } cases[] = {
        {L"FileVersion", quad},
        {L"ProductVersion", quad},
        {L"ProductName", L"Velcora"},
        {L"OriginalFilename", L"Velcora.dll"},
        {L"CompanyName", L"Velcora contributors"},
        // Non-ASCII on purpose: the resource compiler must have read the file as UTF-8.
        {L"FileDescription", L"Velcora \u2013 weiche Masken f\u00fcr FFGL-Hosts"},
        {L"LegalCopyright", L"Copyright (c) 2026 Velcora contributors, MIT licence"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(String(c.name), c.expected) << std::string(c.name, c.name + wcslen(c.name));
    }
}

}  // namespace
}  // namespace tests::windows
