// svg-fidelity: renders SVG files with our library and compares them with a reference rendering,
// either the PNG stored next to each file or one made by rsvg-convert.
//
//   svg-fidelity [--rsvg [--zoom Z | --fit N]] [--every N] [--verbose] [--list-failures]
//   FILE_OR_DIR...
//
// --zoom Z has rsvg-convert render at Z times the document size (icons are compared at a size
// where anti-aliasing differences do not dominate the mean); --fit N picks the zoom per file that
// makes its larger side N pixels (icon themes whose files come in many sizes).
// --every N compares only every Nth file (sorted by path), for a quick look at a large corpus.
//
// A file passes when the mean absolute alpha difference is at most 2/255 and at most 0.1% of
// pixels differ by more than 64 in alpha or premultiplied colour from every value found in the
// reference's 3x3 neighbourhood (so a one-pixel shift of an edge is not counted). Files that use
// text, masks or filters are counted separately as unsupported, and so are files
// that need other files (see NeedsOtherFiles).
//
// The reader's languages (for systemLanguage) are those rsvg-convert takes from the environment
// when comparing with it, else English, as the stored references were made.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Unsupported.h"
#include "maskfile/MaskFile.h"
#include "maskfile/LinkedFile.h"
#include "maskfile/Utf8File.h"
#include "svg/Svg.h"

namespace fs = std::filesystem;

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;  // Premultiplied after loading.
};

void Premultiply(Image* img) {
    for (size_t i = 0; i < img->rgba.size(); i += 4) {
        const int a = img->rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            img->rgba[i + size_t(c)] = uint8_t((img->rgba[i + size_t(c)] * a + 127) / 255);
    }
}

bool ReadPng(const std::string& path, Image* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out->w = int(image.width);
    out->h = int(image.height);
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) return false;
    Premultiply(out);
    return true;
}

// An @import rule, an XInclude, a <use> of another file's element, or an <image> or <feImage> of a
// file that the mask loader's rule (maskfile/LinkedFile.h) does not let the drawing at `path`
// read (a feImage's "#id" names an element of the drawing, not a file). The library never loads
// files named inside a drawing itself (a drawing is input from outside; following its references
// would let it read whatever it names), so these files cannot match a renderer that does.
bool NeedsOtherFiles(const std::string& path, const std::string& text) {
    for (const std::string element : {"<image", "<feImage"})
        for (size_t at = text.find(element); at != std::string::npos;
             at = text.find(element, at + element.size())) {
            const size_t end = text.find('>', at);
            const std::string tag =
                text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            for (size_t h = tag.find("href=\""); h != std::string::npos;
                 h = tag.find("href=\"", h + 6)) {
                const size_t close = tag.find('"', h + 6);
                const std::string href = tag.substr(h + 6, close - h - 6);
                std::vector<char> linked;
                if (href.compare(0, 5, "data:") != 0 &&
                    (element != "<feImage" || href.compare(0, 1, "#") != 0) &&
                    !maskfile::ReadLinkedFile(path, href, &linked))
                    return true;
            }
        }
    if (text.find("@import") != std::string::npos || text.find("<xi:include") != std::string::npos)
        return true;
    for (size_t at = text.find("<use"); at != std::string::npos; at = text.find("<use", at + 4)) {
        const size_t end = text.find('>', at);
        const std::string tag =
            text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (size_t h = tag.find("href="); h != std::string::npos; h = tag.find("href=", h + 5))
            if (h + 6 < tag.size() && tag[h + 6] != '#') return true;
    }
    return false;
}

// The languages rsvg-convert reads from the environment: LANGUAGE (a list separated by ':'),
// else LC_ALL, LC_MESSAGES or LANG, without encoding or modifier ("de_DE.UTF-8" is de-DE). The
// C and POSIX locales name no language.
std::vector<std::string> EnvironmentLanguages() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::vector<std::string> languages;
        std::stringstream list(value);
        std::string item;
        while (std::getline(list, item, ':')) {
            item = item.substr(0, item.find_first_of(".@"));
            std::replace(item.begin(), item.end(), '_', '-');
            if (!item.empty() && item != "C" && item != "POSIX") languages.push_back(item);
        }
        return languages;
    }
    return {};
}

// The file's bytes, or a reason in *error.
bool ReadFile(const std::string& path, std::string* text, std::string* error) {
    std::vector<char> bytes;
    if (!maskfile::ReadWholeFile(path, maskfile::kMaxSvgFileBytes, bytes, error)) return false;
    text->assign(bytes.begin(), bytes.end());
    return true;
}

struct Result {
    bool ok = false;
    double meanAlpha = 0;
    double offFraction = 0;
    std::string note;
};

Result Compare(const Image& ours, const Image& ref) {
    Result r;
    if (ours.w != ref.w || ours.h != ref.h) {
        r.note = "size differs";
        return r;
    }
    double alphaSum = 0;
    size_t off = 0;
    const int w = ref.w, h = ref.h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* o = &ours.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const uint8_t* q = &ref.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            alphaSum += std::abs(int(o[3]) - int(q[3]));
            int worst = 0;
            for (int c = 0; c < 4; ++c) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = std::clamp(x + dx, 0, w - 1),
                                  yy = std::clamp(y + dy, 0, h - 1);
                        const int v =
                            ref.rgba[(size_t(yy) * size_t(w) + size_t(xx)) * 4 + size_t(c)];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                const int v = o[c];
                worst = std::max(worst, v < lo ? lo - v : v > hi ? v - hi : 0);
            }
            if (worst > 64) ++off;
        }
    }
    r.meanAlpha = alphaSum / (double(w) * h);
    r.offFraction = double(off) / (double(w) * h);
    r.ok = r.meanAlpha <= 2.0 && r.offFraction <= 0.001;
    return r;
}

// `zoom` > 0: draw at that scale (rsvg-convert's canvas is the zoomed size rounded up); else fit
// the drawing to w x h.
bool RenderOurs(const std::string& text, const svg::ParseOptions& options, double zoom, int w,
                int h, Image* out, std::string* note) {
    std::string error;
    auto drawing = svg::ParseSvg(text.data(), text.size(), options, &error);
    if (!drawing) {
        *note = "parse: " + error;
        return false;
    }
    // Fit the drawing to the reference size the way a viewer would (uniform scale).
    const float scale =
        zoom > 0 ? float(zoom) : std::min(float(w) / drawing->width, float(h) / drawing->height);
    out->w = w;
    out->h = h;
    out->rgba.assign(size_t(w) * size_t(h) * 4, 0);
    svg::Rasteriser rasteriser(0.25f, 0.01f);
    if (!rasteriser.Rasterise(*drawing, 0, 0, scale, out->rgba.data(), w, h, w * 4)) {
        *note = "rasterise failed";
        return false;
    }
    Premultiply(out);
    return true;
}

bool RenderRsvg(const std::string& path, double zoom, int* w, int* h, Image* out,
                const std::string& tmpDir) {
    // Render at the document's own size; the caller then renders ours to match.
    const std::string css = tmpDir + "/fidelity.css";
    {
        std::ofstream f(css);
        f << "svg{color:#000}\n";
    }
    const std::string png = tmpDir + "/fidelity-ref.png";
    std::string cmd = "rsvg-convert --zoom " + std::to_string(zoom) + " --stylesheet '" + css +
                      "' -o '" + png + "' '" + path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    if (!ReadPng(png, out)) return false;
    *w = out->w;
    *h = out->h;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool useRsvg = false, verbose = false, listFailures = false;
    size_t every = 1;
    double zoom = 1.0;
    int fit = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rsvg")
            useRsvg = true;
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--list-failures")
            listFailures = true;
        else if (a == "--zoom" && i + 1 < argc)
            zoom = std::max(0.01, std::atof(argv[++i]));
        else if (a == "--fit" && i + 1 < argc)
            fit = std::max(1, std::atoi(argv[++i]));
        else if (a == "--every" && i + 1 < argc)
            every = std::max(1, std::atoi(argv[++i]));
        else if (fs::is_directory(a)) {
            for (const auto& entry : fs::recursive_directory_iterator(a))
                if (entry.is_regular_file() && entry.path().extension() == ".svg")
                    files.push_back(entry.path().string());
        } else {
            files.push_back(a);
        }
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    if (every > 1) {
        std::vector<std::string> sample;
        for (size_t i = 0; i < files.size(); i += every) sample.push_back(files[i]);
        files.swap(sample);
    }
    // A private directory for rsvg-convert's output, so parallel runs do not collide.
    std::string tmpTemplate = (fs::temp_directory_path() / "svg-fidelity-XXXXXX").string();
    const char* made = useRsvg ? mkdtemp(tmpTemplate.data()) : nullptr;
    const std::string tmpDir = made ? made : fs::temp_directory_path().string();
    svg::ParseOptions options;
    if (useRsvg) options.languages = EnvironmentLanguages();
    int pass = 0, fail = 0, unsupported = 0, external = 0, noReference = 0;
    for (const std::string& file : files) {
        std::string text, readError;
        if (!ReadFile(file, &text, &readError)) {
            ++fail;
            std::printf("FAIL %s read: %s\n", file.c_str(), readError.c_str());
            continue;
        }
        if (tests::fidelity::NeedsUnsupportedFeatures(text)) {
            ++unsupported;
            continue;
        }
        if (NeedsOtherFiles(file, text)) {
            ++external;
            continue;
        }
        Image ref;
        int w = 0, h = 0;
        double fileZoom = zoom;
        if (useRsvg && fit > 0) {
            const auto drawing = svg::ParseSvg(text.data(), text.size(), options, nullptr);
            if (drawing) fileZoom = fit / std::max(double(drawing->width), double(drawing->height));
        }
        if (useRsvg) {
            if (!RenderRsvg(file, fileZoom, &w, &h, &ref, tmpDir)) {
                ++noReference;
                continue;
            }
        } else {
            const std::string png = fs::path(file).replace_extension(".png").string();
            if (!ReadPng(png, &ref)) {
                ++noReference;
                continue;
            }
            w = ref.w;
            h = ref.h;
        }
        Image ours;
        Result r;
        // Pictures as the mask loader reads them: decoded by its raster route, linked files
        // through its rule.
        options.decodePicture = [](const char* data, size_t size, size_t maxBytes,
                                   svg::Picture* picture) {
            int32_t pw = 0, ph = 0;
            if (!maskfile::DecodeRasterBytes(data, size, picture->rgba, pw, ph, nullptr, maxBytes))
                return false;
            picture->width = pw;
            picture->height = ph;
            return true;
        };
        options.readLinkedFile = [&file](const std::string& reference, std::vector<char>* bytes) {
            return maskfile::ReadLinkedFile(file, reference, bytes);
        };
        if (RenderOurs(text, options, useRsvg ? fileZoom : 0.0, w, h, &ours, &r.note))
            r = Compare(ours, ref);
        if (r.ok)
            ++pass;
        else
            ++fail;
        if (verbose || (listFailures && !r.ok))
            std::printf("%s %s mean=%.2f off=%.3f%% %s\n", r.ok ? "PASS" : "FAIL", file.c_str(),
                        r.meanAlpha, r.offFraction * 100, r.note.c_str());
    }
    if (made) fs::remove_all(tmpDir);
    const int compared = pass + fail;
    std::printf(
        "passed %d of %d compared (%.1f%%); %d unsupported (text, some filter primitives); "
        "%d unsupported (external resources); %d without reference\n",
        pass, compared, compared ? 100.0 * pass / compared : 0.0, unsupported, external,
        noReference);
    return fail == 0 ? 0 : 1;
}
