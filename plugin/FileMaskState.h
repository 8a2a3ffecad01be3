// The file mask without GL: the path the host hands over, the picture loaded from it, and the
// coverage map built from the picture. The host's thread sets and reads the path; the drawing
// thread calls Update once a frame in file mode and, when TakeCoverageChanged says so, uploads
// Coverage() into its texture. Loads and failures are reported through the log function given
// at construction, one line each.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "maskfile/FileStamp.h"

namespace plugin {

class FileMaskState {
public:
    // printf-style, one line without newline; called on the drawing thread only.
    using LogFunction = void (*)(const char* format, ...);

    explicit FileMaskState(LogFunction log) : log(log) {}

    // Host thread. Takes over a new path (null counts as empty); the same path again changes
    // nothing. False, with the old path kept, when the copy cannot be allocated.
    bool SetPath(const char* text);
    // Host thread. The path as last set, in storage that stays valid until the path changes;
    // null when the copy cannot be allocated.
    const char* Path();

    // Drawing thread, once a frame in file mode, with the viewport, the "Weichzeichnen px" value
    // as it stands and the rounded "Groesse" and "Maske aus" values:
    // - the picture is loaded anew when the path changed since the last call, and an SVG file's
    //   also when the viewport differs from the one of the last attempt by more than half a
    //   pixel on either side (a raster picture keeps its size);
    // - a load that failed is tried again only then, or when the file's stamp (FileStamp.h)
    //   differs from the one it had before the failed attempt, which is looked at no more than
    //   once per kFailedFileCheckInterval: a file that fails (slowly, perhaps) costs one attempt
    //   and one failure line, not one a frame;
    // - the coverage map is built anew when the picture was, or when the source or the box
    //   radius that the blur comes to differ from those it was built with.
    // A file that does not load leaves no picture and no map. Never throws: a map that cannot be
    // allocated is dropped and tried again on the next call, a path change that cannot be taken
    // over stays pending.
    void Update(float viewportWidth, float viewportHeight, float blur, int32_t fileFit,
                int32_t source);

    // How often the stamp of a file that failed to load is looked at.
    static constexpr std::chrono::milliseconds kFailedFileCheckInterval{500};

    // The map, one byte a pixel of Width() x Height(), rows top to bottom; empty for no mask.
    const std::vector<uint8_t>& Coverage() const { return coverage; }
    int32_t Width() const { return imageWidth; }
    int32_t Height() const { return imageHeight; }
    // True once after each change of the map (built, rebuilt or dropped).
    bool TakeCoverageChanged();

private:
    void Load(float viewportWidth, float viewportHeight);
    void RebuildCoverage(float viewportWidth, float viewportHeight, float blur, int32_t fileFit,
                         int32_t source);
    void DropPicture();
    bool FailedFileChanged(const std::string& path);

    LogFunction log;

    std::mutex pathMutex;
    std::string pendingPath;   // guarded by pathMutex
    bool pathChanged = false;  // guarded by pathMutex
    // What Path last handed out, guarded by pathMutex: it changes only when the path did, so a
    // host reading it on one thread is not cut off by a writer on another.
    std::string returnedPath;

    std::string loadedPath;
    bool isSvg = false;
    std::vector<uint8_t> imagePixels;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    // The viewport of the last attempt at an SVG file, loaded or failed.
    float svgViewportWidth = 0.0f;
    float svgViewportHeight = 0.0f;
    // A failed attempt: the file's stamp before it, and when the stamp is next looked at.
    bool failed = false;
    maskfile::FileStamp failedStamp;
    std::chrono::steady_clock::time_point nextStampCheck;

    std::vector<uint8_t> coverage;
    // What the map was built with; -1 matches nothing, so the next Update builds it.
    int32_t coverageSource = -1;
    int32_t coverageBlur = -1;
    bool coverageChanged = false;
};

}  // namespace plugin
