// Mask files whose folder and name hold letters outside ASCII, on Windows. The host hands the
// path over as UTF-8; both file routes (stb_image and the SVG reader) must open it through the
// wide-character C runtime. Some names are outside every ANSI code page (Cyrillic, Polish
// letters next to German ones), so a route that converted to the code page would fail as well.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "WindowsTestSupport.h"
#include "host/ImageWriter.h"

namespace tests::windows {
namespace {

namespace fs = std::filesystem;
using namespace host;

class UnicodeMaskFileTest : public WindowsPluginTest {
protected:
    // Writes a 2 x 1 PNG, opaque on the left and alpha 64 on the right, under `relative`
    // (UTF-8, '/'-separated), and answers its full path as UTF-8.
    std::string WriteTwoPixelPng(const std::string& relative) {
        // The encoder opens its file through the code page, so it writes an ASCII name first.
        const fs::path ascii = scratch / "encoded.png";
        const uint8_t rgba[] = {0, 0, 0, 255, 0, 0, 0, 64};
        EXPECT_TRUE(WriteImageFile(Utf8FromPath(ascii), ImageFileFormat::Png, 2, 1, 4, rgba));
        const fs::path path = (scratch / PathFromUtf8(relative)).make_preferred();
        fs::create_directories(path.parent_path());
        fs::rename(ascii, path);
        return Utf8FromPath(path);
    }

    // A 4 x 2 drawing whose left half is an opaque square.
    std::string WriteHalfSquareSvg(const std::string& relative) {
        const fs::path path = (scratch / PathFromUtf8(relative)).make_preferred();
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">"
               "<rect x=\"0\" y=\"0\" width=\"2\" height=\"2\" fill=\"#000\"/></svg>";
        return Utf8FromPath(path);
    }

    // An instance in file mode with coverage from transparency, the file set, one frame drawn.
    PixelsF RenderFile(Plugin& plugin, const std::string& path, int width, int height) {
        auto instance = Instantiate(plugin, width, height);
        if (!instance) return {};
        EXPECT_EQ(instance->SetFloat(kMode, render::ModeFile), FF_SUCCESS);
        EXPECT_EQ(instance->SetFloat(kMaskSource, render::SourceTransparency), FF_SUCCESS);
        EXPECT_EQ(instance->SetText(kMaskFile, path), FF_SUCCESS);
        EXPECT_EQ(instance->GetText(kMaskFile), path) << "the plug-in keeps the bytes it was given";
        const PixelsF pixels = Render(*instance);
        EXPECT_EQ(instance->Deinstantiate(), FF_SUCCESS);
        return pixels;
    }
};

TEST_F(UnicodeMaskFileTest, RasterFilesLoadFromNonAsciiFoldersAndNames) {
    const char* const names[] = {
        u8"Übergänge/maske-ü.png",
        u8"Übergänge/Маска-łódź.png",
        u8"Ωμέγα ünd ß/ø.png",
    };
    auto plugin = LoadPlugin(VELCORA_PLUGIN_PATH);
    ASSERT_TRUE(plugin);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = WriteTwoPixelPng(name);
        plugin->Log().Clear();
        const PixelsF pixels = RenderFile(*plugin, path, 2, 1);
        ASSERT_EQ(pixels.width, 2);
        EXPECT_EQ(plugin->Log().Lines(), std::vector<std::string>{LoadedLine(2, 1, path)});
        EXPECT_FLOAT_EQ(pixels.At(0, 0).a, 1.0f);
        EXPECT_NEAR(pixels.At(1, 0).a, 64.0f / 255.0f, 1e-6f);
    }
}

TEST_F(UnicodeMaskFileTest, SvgFileLoadsFromANonAsciiFolderAndName) {
    const std::string path = WriteHalfSquareSvg(u8"Übergänge/form-ä-Ж.svg");
    auto plugin = LoadPlugin(VELCORA_PLUGIN_PATH);
    ASSERT_TRUE(plugin);
    // The 4 x 2 drawing covers an 8 x 4 viewport at scale 2.
    const PixelsF pixels = RenderFile(*plugin, path, 8, 4);
    ASSERT_EQ(pixels.width, 8);
    EXPECT_EQ(plugin->Log().Lines(), std::vector<std::string>{LoadedLine(8, 4, path)});
    for (int y = 0; y < 4; ++y) {
        EXPECT_FLOAT_EQ(pixels.At(0, y).a, 1.0f) << y;
        EXPECT_FLOAT_EQ(pixels.At(3, y).a, 1.0f) << y;
        EXPECT_FLOAT_EQ(pixels.At(4, y).a, 0.0f) << y;
        EXPECT_FLOAT_EQ(pixels.At(7, y).a, 0.0f) << y;
    }
}

std::string Base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) group |= uint32_t(uint8_t(bytes[i + 2]));
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

// Pictures inside a drawing: one embedded as a data: URI (decoded through a temporary file,
// which must be made where an ordinary user may write) and one linked beside the drawing in a
// folder with a non-ASCII name.
TEST_F(UnicodeMaskFileTest, SvgPicturesEmbeddedAndLinkedBesideTheDrawingLoad) {
    const std::string png = WriteTwoPixelPng(u8"Übergänge/bild-ü.png");
    std::ifstream in(PathFromUtf8(png), std::ios::binary);
    const std::string pngBytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(pngBytes.empty());
    const struct {
        const char* what;
        std::string href;
    } cases[] = {
        {"data: URI", "data:image/png;base64," + Base64(pngBytes)},
        {"linked file", u8"bild-ü.png"},
    };
    auto plugin = LoadPlugin(VELCORA_PLUGIN_PATH);
    ASSERT_TRUE(plugin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = (scratch / PathFromUtf8(u8"Übergänge/bild-Ж.svg")).make_preferred();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">"
               "<image width=\"4\" height=\"2\" preserveAspectRatio=\"none\" href=\""
            << c.href << "\"/></svg>";
        plugin->Log().Clear();
        const PixelsF pixels = RenderFile(*plugin, Utf8FromPath(path), 8, 4);
        ASSERT_EQ(pixels.width, 8);
        EXPECT_EQ(plugin->Log().Lines(),
                  std::vector<std::string>{LoadedLine(8, 4, Utf8FromPath(path))});
        EXPECT_NEAR(pixels.At(0, 1).a, 1.0f, 2.0f / 255.0f) << "the opaque picture pixel";
        EXPECT_NEAR(pixels.At(7, 1).a, 64.0f / 255.0f, 2.0f / 255.0f) << "the translucent one";
    }
}

TEST_F(UnicodeMaskFileTest, MissingFileIsReportedWithItsUtf8Path) {
    WriteTwoPixelPng(u8"Übergänge/da.png");
    const std::string missing = Utf8FromPath(scratch / PathFromUtf8(u8"Übergänge/fehlt-ö.png"));
    auto plugin = LoadPlugin(VELCORA_PLUGIN_PATH);
    ASSERT_TRUE(plugin);
    const PixelsF pixels = RenderFile(*plugin, missing, 4, 4);
    EXPECT_EQ(plugin->Log().Lines(), MissingFileLines(missing));
    ASSERT_EQ(pixels.width, 4);
    EXPECT_EQ(pixels.At(0, 0).a, 0.0f) << "no file, no mask";
}

}  // namespace
}  // namespace tests::windows
