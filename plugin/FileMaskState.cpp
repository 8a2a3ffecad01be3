/*
 * Turns the path set by the host into decoded pixels and the pixels into a coverage map, in two
 * steps that each return early while their inputs are unchanged. Update runs Load first and
 * RebuildCoverage second; Load forces the second step by setting both map keys to -1. The path
 * fields are shared between threads under pathMutex, while the picture, the map and their keys
 * have no lock and belong to the thread that calls Update.
 */
#include "FileMaskState.h"

#include <cmath>
#include <new>

#include "coverage/Coverage.h"
#include "maskfile/MaskFile.h"

namespace plugin {

bool FileMaskState::SetPath(const char* text) {
    try {
        // The copy is made before the lock is taken and, holding the old path after the swap, is
        // destroyed after the lock is released, so Load does not wait for an allocation here.
        std::string copy = text != nullptr ? text : "";
        std::lock_guard<std::mutex> lock(pathMutex);
        if (copy == pendingPath) return true;
        pendingPath.swap(copy);
        pathChanged = true;
        return true;
    } catch (...) {
        // Without memory for the copy the old path and flag stay as they were.
        return false;
    }
}

const char* FileMaskState::Path() {
    try {
        std::lock_guard<std::mutex> lock(pathMutex);
        if (returnedPath != pendingPath) returnedPath = pendingPath;
        return returnedPath.c_str();
    } catch (...) {
        return nullptr;
    }
}

bool FileMaskState::TakeCoverageChanged() {
    const bool changed = coverageChanged;
    coverageChanged = false;
    return changed;
}

void FileMaskState::Update(float viewportWidth, float viewportHeight, float blur, int32_t fileFit,
                           int32_t source) {
    Load(viewportWidth, viewportHeight);
    try {
        RebuildCoverage(viewportWidth, viewportHeight, blur, fileFit, source);
    } catch (const std::bad_alloc&) {
        // Without memory for the map the mask is dropped rather than half built; the keys stay
        // invalid so the next frame tries again.
        coverage.clear();
        coverage.shrink_to_fit();
        // RebuildCoverage may have thrown while the keys still described the previous map. Without
        // the reset, switching back to that source and radius would match them and leave the mask
        // empty.
        coverageSource = -1;
        coverageBlur = -1;
        coverageChanged = true;
    }
}

void FileMaskState::DropPicture() {
    imagePixels.clear();
    imageWidth = 0;
    imageHeight = 0;
}

bool FileMaskState::FailedFileChanged(const std::string& path) {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextStampCheck) return false;
    nextStampCheck = now + kFailedFileCheckInterval;
    return maskfile::StampOf(path) != failedStamp;
}

void FileMaskState::Load(float viewportWidth, float viewportHeight) {
    std::string path;
    bool changed = false;
    try {
        std::lock_guard<std::mutex> lock(pathMutex);
        path = pendingPath;
        changed = pathChanged;
        pathChanged = false;
    } catch (const std::bad_alloc&) {
        return;  // the change stays pending for the next frame
    }

    // The comparison is with the last attempt, not the last frame, so small steps add up: from a
    // width of 100.0, 100.4 loads nothing, but 100.8 then does.
    const bool resized = isSvg && !loadedPath.empty() &&
                         (std::fabs(svgViewportWidth - viewportWidth) > 0.5f ||
                          std::fabs(svgViewportHeight - viewportHeight) > 0.5f);
    // The stamp is looked at only when the first two tests are false and the last load failed. A
    // picture that loaded is therefore not read again when its file changes on disk.
    if (!changed && !resized && !(failed && FailedFileChanged(path))) return;

    // The old picture's memory is decoded into (a picture of the same size then needs no
    // clearing first); it is dropped below wherever no new picture takes its place.
    coverageSource = -1;
    coverageBlur = -1;
    try {
        loadedPath = path;
    } catch (const std::bad_alloc&) {
        // Only the resize test above reads loadedPath, so the load goes on with the local copy; a
        // cleared value just turns that test off until the next load.
        loadedPath.clear();
    }
    isSvg = maskfile::HasSvgExtension(path);
    failed = false;
    if (path.empty()) {
        DropPicture();
        return;
    }
    // Taken before the attempt, so that a file written while it is read counts as changed.
    const maskfile::FileStamp stamp = maskfile::StampOf(path);
    if (isSvg) {
        svgViewportWidth = viewportWidth;
        svgViewportHeight = viewportHeight;
    }

    std::vector<std::string> refusedLinks;
    std::string reason;
    const bool loaded =
        isSvg ? maskfile::RasteriseSvgFile(path, viewportWidth, viewportHeight, imagePixels,
                                           imageWidth, imageHeight, &refusedLinks, &reason)
              : maskfile::DecodeRasterFile(path, imagePixels, imageWidth, imageHeight, &reason);
    for (const std::string& note : refusedLinks)
        log("Velcora: verknuepfte Datei nicht geladen (%s): %s", note.c_str(), path.c_str());
    if (!loaded) {
        DropPicture();
        failed = true;
        failedStamp = stamp;
        // Counted from the end of the attempt, so a slow failure does not use up its own waiting
        // time.
        nextStampCheck = std::chrono::steady_clock::now() + kFailedFileCheckInterval;
        log("Velcora: FEHLER - Datei konnte nicht geladen werden: %s", path.c_str());
        if (!reason.empty()) log("Velcora: Grund: %s", reason.c_str());
        return;
    }
    log("Velcora: Datei geladen (%d x %d): %s", imageWidth, imageHeight, path.c_str());
}

void FileMaskState::RebuildCoverage(float viewportWidth, float viewportHeight, float blur,
                                    int32_t fileFit, int32_t source) {
    if (imagePixels.empty()) {
        // The change is flagged only when there was a map to drop, so frames without a picture do
        // not report one each time.
        if (!coverage.empty()) {
            coverage.clear();
            coverageChanged = true;
        }
        return;
    }
    const int32_t radius =
        coverage::BlurRadius(blur, fileFit, viewportWidth, viewportHeight, imageWidth, imageHeight);
    if (source == coverageSource && radius == coverageBlur) return;

    // Widened before multiplying: 50000 x 50000 is 2500000000, more than an int32_t holds.
    const uint64_t count = static_cast<uint64_t>(imageWidth) * static_cast<uint64_t>(imageHeight);
    maskfile::ResizeForOverwrite(coverage, count);
    coverage::BuildCoverageFor(source, imagePixels.data(), count, coverage.data());
    if (radius > 0) {
        std::vector<uint8_t> scratch;
        coverage::BlurCoverage(coverage, scratch, imageWidth, imageHeight, radius);
    }
    // The keys are set last, once the build and the blur have both finished, so they never
    // describe a half-made map.
    coverageSource = source;
    coverageBlur = radius;
    coverageChanged = true;
}

}  // namespace plugin
