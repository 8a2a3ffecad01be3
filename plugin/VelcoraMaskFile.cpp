// The file mask on the render thread: taking over a new path, loading or rasterising the file,
// and keeping the coverage map in step with the image and the parameters.
#include <cmath>
#include <new>

#include "LogLine.h"
#include "MaskFile.h"
#include "ParamRead.h"
#include "Velcora.h"

// Loads first, because a new image invalidates the keys that RebuildCoverage compares.
void Velcora::UpdateMask(float viewportWidth, float viewportHeight) {
    LoadMaskFile(viewportWidth, viewportHeight);
    try {
        RebuildCoverage(viewportWidth, viewportHeight);
    } catch (const std::bad_alloc&) {
        // Without memory for the map the mask is dropped rather than half built; the keys stay
        // invalid so the next frame tries again.
        coverage.clear();
        coverage.shrink_to_fit();
        coverageSource = -1;
        coverageBlur = -1;
        // The next upload then sees an empty map and removes the old texture.
        uploadPending = true;
    }
}

void Velcora::FailMaskLoad(const std::string& path) {
    imagePixels.clear();
    imageWidth = 0;
    imageHeight = 0;
    LogLine("Velcora: FEHLER - Datei konnte nicht geladen werden: %s", path.c_str());
}

void Velcora::LoadMaskFile(float viewportWidth, float viewportHeight) {
    std::string path;
    bool changed = false;
    try {
        // The lock covers only the copy and the flag, so setting a path need not wait for a file
        // to load. The copy comes first because it can throw.
        std::lock_guard<std::mutex> lock(pathMutex);
        path = pendingPath;
        changed = pathChanged;
        pathChanged = false;
    } catch (const std::bad_alloc&) {
        return;  // the change stays pending for the next frame
    }

    // Only an SVG is rasterised for the viewport's size; a raster file's pixels do not depend on
    // it. The tolerance ignores rounding: 1920 to 1920.4 is no change, 1920 to 1921 is.
    const bool resized = isSvg && !loadedPath.empty() &&
                         (std::fabs(svgViewportWidth - viewportWidth) > 0.5f ||
                          std::fabs(svgViewportHeight - viewportHeight) > 0.5f);
    if (!changed && !resized) return;

    imagePixels.clear();
    imageWidth = 0;
    imageHeight = 0;
    // No source option has the value -1, so the next RebuildCoverage cannot mistake the old map
    // for a current one.
    coverageSource = -1;
    coverageBlur = -1;
    try {
        loadedPath = path;
    } catch (const std::bad_alloc&) {
        loadedPath.clear();
    }
    isSvg = maskfile::HasSvgExtension(path);
    // An empty path means no file: the pixels are already cleared, and RebuildCoverage then
    // empties the map.
    if (path.empty()) return;

    const bool loaded =
        isSvg ? maskfile::RasteriseSvgFile(path, viewportWidth, viewportHeight, imagePixels,
                                           imageWidth, imageHeight)
              : maskfile::DecodeRasterFile(path, imagePixels, imageWidth, imageHeight);
    if (!loaded) {
        FailMaskLoad(path);
        return;
    }
    if (isSvg) {
        svgViewportWidth = viewportWidth;
        svgViewportHeight = viewportHeight;
    }
    LogLine("Velcora: Datei geladen (%d x %d): %s", imageWidth, imageHeight, path.c_str());
}

void Velcora::RebuildCoverage(float viewportWidth, float viewportHeight) {
    if (imagePixels.empty()) {
        // Flags the upload only when there was a map to drop, so later frames without an image do
        // not repeat it.
        if (!coverage.empty()) {
            coverage.clear();
            uploadPending = true;
        }
        return;
    }
    // The radius depends on the fit and the viewport as well as the parameter, so a resize alone
    // can call for a new map.
    const int32_t radius = maskfile::BlurRadius(Param(Blur), OptionIndex(Param(FileFit)),
                                                viewportWidth, viewportHeight, imageWidth,
                                                imageHeight);
    const int32_t source = OptionIndex(Param(MaskSource));
    // Compares the option as chosen, not the resolved mode, so an unchanged frame skips the look
    // at the pixels.
    if (source == coverageSource && radius == coverageBlur) return;

    // Widened before multiplying: 50000 x 50000 is 2500000000, more than an int32_t holds.
    const uint64_t count = static_cast<uint64_t>(imageWidth) * static_cast<uint64_t>(imageHeight);
    const int32_t mode = maskfile::ResolveCoverageSource(source, imagePixels.data(), count);
    maskfile::ResizeForOverwrite(coverage, count);
    maskfile::BuildCoverage(mode, imagePixels.data(), count, coverage.data());
    if (radius > 0) {
        std::vector<uint8_t> scratch;
        maskfile::BlurCoverage(coverage, scratch, imageWidth, imageHeight, radius);
    }
    // The keys are recorded last, so an allocation failure above cannot mark an unfinished map as
    // current.
    coverageSource = source;
    coverageBlur = radius;
    uploadPending = true;
}
