// Writes the raster seed corpus (tiny valid files of every decoded format), the PNG reader's seeds
// (every colour type, bit depth and interlace, with palettes and tRNS) and the plug-in target's
// seeds (the raster files, and the SVG seeds, behind the control byte that PluginFuzz.cpp reads).
// Usage: velcora_fuzz_seeds <corpus folder>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>

#include "PngEncoder.h"
#include "TinyImages.h"

using namespace tests::images;

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!WriteFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> WithControl(uint8_t control, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> seed{control};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;
    struct Seed {
        Format format;
        int width, height;
        bool alpha;
    };
    const Seed seeds[] = {{Format::Png, 5, 4, true},    {Format::Png, 3, 7, false},
                          {Format::Bmp, 5, 3, true},    {Format::Bmp, 4, 4, false},
                          {Format::Tga, 6, 2, true},    {Format::Jpeg, 8, 8, false},
                          {Format::Jpeg, 17, 9, false}, {Format::Psd, 4, 3, true},
                          {Format::PsdRle, 5, 5, true}, {Format::Tiff, 5, 4, true}};
    int n = 0;
    for (const Seed& seed : seeds) {
        const std::vector<uint8_t> bytes =
            Encode(seed.format, Pattern(seed.width, seed.height, seed.alpha));
        const std::string name =
            std::to_string(n++) + "-" + Name(seed.format) + "." + Extension(seed.format);
        ok &= Write(root + "/raster/" + name, bytes);
        // Control byte: ".png" name, "Maske aus" cycling, blur 16 or 32.
        const uint8_t control =
            static_cast<uint8_t>(((n % 3) << 1) | ((n % 2) << 3) | ((1 + n % 2) << 4));
        ok &= Write(root + "/plugin/" + name, WithControl(control, bytes));
    }
    for (int color : {0, 2, 3, 4, 6}) {
        for (int depth : {1, 2, 4, 8, 16}) {
            for (int interlaced = 0; interlaced < 2; ++interlaced) {
                tests::png::PngLayout layout;
                layout.width = 5 + uint32_t(depth % 3);
                layout.height = 3 + uint32_t(interlaced);
                layout.color = color;
                layout.depth = depth;
                layout.interlaced = interlaced != 0;
                layout.filter = 5;
                layout.seed = uint32_t(color * 100 + depth * 2 + interlaced);
                layout.idatSize = interlaced ? 16 : 0;
                if (color == 3) {
                    layout.beforeData.push_back(
                        {"PLTE", std::vector<uint8_t>(size_t(3) << (depth < 8 ? depth : 8), 0x5A)});
                    if (interlaced) layout.beforeData.push_back({"tRNS", {0, 128, 255}});
                } else if ((color == 0 || color == 2) && interlaced) {
                    layout.beforeData.push_back(
                        {"tRNS", std::vector<uint8_t>(color == 0 ? 2 : 6, 1)});
                }
                const std::string name = "c" + std::to_string(color) + "-d" +
                                         std::to_string(depth) + (interlaced ? "-adam7" : "") +
                                         ".png";
                ok &= Write(root + "/png/" + name, tests::png::Encode(layout));
            }
        }
    }
    // RGBA pictures of over a mebibyte of rows, which the reader decodes with the inflater on a
    // second thread: gradients that zlib's highest level packs into a few KiB, far below the
    // input size the PNG target takes. One with the least-sum filter choice, one with every row
    // Paeth.
    for (int filter : {6, 4}) {
        tests::png::PngLayout layout;
        layout.width = 600;
        layout.height = 450;
        layout.filter = filter;
        layout.level = 9;
        std::vector<uint8_t> rows;
        for (uint32_t y = 0; y < layout.height; ++y) {
            for (uint32_t x = 0; x < layout.width; ++x) {
                rows.insert(rows.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y), uint8_t(255 - x)});
            }
        }
        ok &= Write(root + "/png/two-threads-f" + std::to_string(filter) + ".png",
                    tests::png::EncodeRows(layout, rows));
    }
    // The SVG seeds, as plug-in inputs with the ".svg" name.
    if (DIR* dir = opendir((root + "/svg").c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() < 5 || name.substr(name.size() - 4) != ".svg") continue;
            std::ifstream in(root + "/svg/" + name, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            ok &= Write(root + "/plugin/" + name, WithControl(0x11, bytes));
        }
        closedir(dir);
    }
    return ok ? 0 : 1;
}
