// Soak run: several instances drawn on one render thread for many frames, while a second thread
// plays a restless operator, writing parameters (now and then far out of range) and switching
// mask files (valid ones of every format, damaged ones, missing ones, SVGs, the empty path) at
// random. Reports frames per second, the peak resident memory, and whether memory kept growing
// after the first tenth of the run. Not part of the CI run; see scripts/soak.sh.
//
//   velcora_soak [--instances N] [--frames N] [--size WxH] [--seed N]
//   (frames: instance frames in total, drawn round-robin)
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MaskOptions.h"
#include "TinyImages.h"
#include "host/GLContext.h"
#include "host/HostGL.h"
#include "host/Instance.h"
#include "host/Plugin.h"
#include "host/RenderTarget.h"

using namespace host;
using namespace tests::images;

namespace {

// The frame count is shared by the instances: the defaults give each of the 4 instances 25000
// frames.
struct Options {
    int instances = 4;
    long frames = 100000;
    int width = 320;
    int height = 180;
    unsigned seed = 1;
};

// The second field of statm is the resident size in pages: 2560 pages of 4096 bytes give 10240
// KiB. A file that cannot be opened or read gives 0, which main takes as having no baseline.
long ResidentKiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Arguments come in pairs after the program name, so a valid argc is odd. The loop stops before a
// key without a value, and the parity check at the end then refuses it. atoi turns text that is
// not a number into 0, which the range checks refuse for the counts, while a seed of 0 is
// accepted.
bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--instances")
            options.instances = std::atoi(value);
        else if (key == "--frames")
            options.frames = std::atol(value);
        else if (key == "--seed")
            options.seed = static_cast<unsigned>(std::atol(value));
        else if (key == "--size") {
            if (std::sscanf(value, "%dx%d", &options.width, &options.height) != 2) return false;
        } else
            return false;
    }
    return (argc % 2) == 1 && options.instances > 0 && options.frames > 0 && options.width > 0 &&
           options.height > 0;
}

// Fills the folder and returns the paths the operator picks from. When every write succeeds there
// are 28: four files for each of six formats, the drawing, two missing files and the empty path. A
// file that cannot be written is left out, but the last three entries are added regardless, so the
// list is not empty and taking an index modulo its size is valid.
std::vector<std::string> MakeFiles(const std::string& folder) {
    std::vector<std::string> paths;
    const auto add = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder + "/" + name;
        if (WriteFile(path, bytes)) paths.push_back(path);
    };
    const Image small = Pattern(64, 36, true);
    const Image large = Pattern(1280, 720, false);
    for (Format format :
         {Format::Png, Format::Bmp, Format::Tga, Format::Jpeg, Format::Psd, Format::PsdRle}) {
        const std::string ext = Extension(format);
        add(std::string("small-") + Name(format) + "." + ext, Encode(format, small));
        const std::vector<uint8_t> bytes = Encode(format, large);
        add(std::string("large-") + Name(format) + "." + ext, bytes);
        add(std::string("cut-") + Name(format) + "." + ext, Truncated(bytes, bytes.size() / 3));
        // 60000 fits a 16-bit size field. A decoder that believed the header would need 60000 x
        // 60000 x 4 bytes, about 14.4 GB, for RGBA pixels.
        add(std::string("lying-") + Name(format) + "." + ext,
            ClaimingSize(format, bytes, 60000, 60000));
    }
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><circle cx='20' cy='15' "
        "r='12'/><rect x='2' y='2' width='10' height='8' fill-opacity='0.5'/></svg>";
    add("drawing.svg", std::vector<uint8_t>(svg.begin(), svg.end()));
    paths.push_back(folder + "/missing.png");
    paths.push_back(folder + "/missing.svg");
    paths.push_back("");
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--instances N] [--frames N] [--size WxH] [--seed N]\n",
                     argv[0]);
        return 2;
    }
    std::string error;
    // Declared before the plug-in and the target, so it is destroyed after both of them.
    auto context = GLContext::Create(&error);
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 1;
    }
    auto plugin = Plugin::Load(VELCORA_PLUGIN_PATH, &error);
    if (!plugin || plugin->Initialise() != FF_SUCCESS) {
        std::fprintf(stderr, "plug-in does not load: %s\n", error.c_str());
        return 1;
    }
    auto target = RenderTarget::Create(options.width, options.height, TargetFormat::Rgba8, &error);
    if (!target) {
        std::fprintf(stderr, "no render target: %s\n", error.c_str());
        return 1;
    }
    char folderTemplate[] = "/tmp/velcora-soak-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) return 1;
    const std::string folder = folderTemplate;
    const std::vector<std::string> paths = MakeFiles(folder);

    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < options.instances; ++i) {
        instances.push_back(plugin->Instantiate(target->Viewport(), &error));
        if (!instances.back()) {
            std::fprintf(stderr, "no instance: %s\n", error.c_str());
            return 1;
        }
        instances.back()->SetFloat(0, render::ModeFile);
        // Instances start on different files, wrapping round when there are more instances than
        // paths.
        instances.back()->SetText(17, paths[static_cast<size_t>(i) % paths.size()]);
    }

    std::atomic<bool> done{false};
    std::atomic<long> writes{0};
    // Captures by reference, so the thread must be joined before the instances go. Nothing between
    // here and the join may return early either: destroying a joinable std::thread ends the
    // process.
    std::thread operatorThread([&] {
        // The same seed repeats the operator's choices, but not how they fall between the frames.
        std::mt19937 random(options.seed);
        const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(), -1e30f, 5e9f};
        while (!done.load(std::memory_order_acquire)) {
            Instance& instance = *instances[random() % instances.size()];
            const unsigned choice = random() % 100;
            // Out of 100 draws, on average 10 switch the file, 10 the mode, 2 write a hostile
            // value and 78 an ordinary one.
            if (choice < 10) {
                instance.SetText(17, paths[random() % paths.size()]);
            } else if (choice < 20) {
                instance.SetFloat(0, static_cast<float>(random() % 7));
            } else if (choice < 22) {
                // Any parameter but the file path, whose value travels as a text pointer.
                const uint32_t index = random() % 20;
                // Skips index 17: draws 0 to 16 stay as they are, and 17 to 19 become 18 to 20.
                instance.SetFloat(index < 17 ? index : index + 1, hostile[random() % 4]);
            } else {
                uint32_t index = random() % 21;
                // The path's slot is turned into 20, so that parameter comes up twice as often as
                // the others. It gets whole numbers from 0 to 199, the rest get 0.0 to 99.9 in
                // steps of a tenth.
                if (index == 17) index = 20;
                const float value = index == 20 ? static_cast<float>(random() % 200)
                                                : static_cast<float>(random() % 1000) / 10.0f;
                instance.SetFloat(index, value);
            }
            writes.fetch_add(1, std::memory_order_relaxed);
            // Limits the operator to at most about 5000 writes a second.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    long failedFrames = 0;
    long lines = 0;
    long residentAtTenth = 0;
    long residentMax = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long frame = 0; frame < options.frames; ++frame) {
        Instance& instance = *instances[static_cast<size_t>(frame) % instances.size()];
        const FrameResult result = instance.ProcessFrame(*target);
        // A host presents every frame it draws, which waits for the driver. Without that,
        // llvmpipe queues frame after frame and its memory grows with the queue, which would
        // hide what the plug-in itself keeps.
        glFinish();
        // A frame counts once however many of the checks fail, and the run goes on so that the
        // total can be reported.
        if (result.result != FF_SUCCESS || !result.stateError.empty() || result.glError != 0)
            ++failedFrames;
        if (frame % 1000 == 999) {
            lines += static_cast<long>(plugin->Log().TakeLines().size());
            const long resident = ResidentKiB();
            // Overwritten until the first tenth is over, so the last sample stands: with 100000
            // frames that is the one at frame 9999. Runs shorter than 10000 frames take no sample
            // in their first tenth and keep 0.
            if (frame < options.frames / 10) residentAtTenth = resident;
            if (frame >= options.frames / 10 && resident > residentMax) residentMax = resident;
        }
        // Modes 0 to 5 are cheap; return to the file now and then so loads keep happening.
        if (frame % 5000 == 4999) instance.SetFloat(0, render::ModeFile);
    }
    // Taken before the join and the clean-up, so neither lowers the frame rate.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done.store(true, std::memory_order_release);
    // The operator writes through the instances, so it must have stopped before they are cleared.
    // The resident size is read in between, while they are still alive as they were for the
    // baseline.
    operatorThread.join();
    lines += static_cast<long>(plugin->Log().TakeLines().size());
    const long residentEnd = ResidentKiB();
    instances.clear();
    plugin->Deinitialise();
    // Unlinking the two missing files merely fails, which is ignored. The folder has to be empty
    // for rmdir.
    for (const std::string& path : paths)
        if (!path.empty()) unlink(path.c_str());
    rmdir(folder.c_str());

    // Compares the end of the run with the baseline, not the highest sample, which is only
    // printed. A baseline of 200000 KiB allows up to 220000 KiB, and a baseline of 0 switches the
    // check off.
    const bool grew = residentAtTenth > 0 && residentEnd > residentAtTenth + residentAtTenth / 10;
    std::printf("instances %d, frames %ld (%dx%d), parameter and path writes %ld, log lines %ld\n",
                options.instances, options.frames, options.width, options.height, writes.load(),
                lines);
    std::printf("frames per second %.0f (%.1f s)\n", options.frames / seconds, seconds);
    std::printf(
        "peak resident %ld KiB; resident after the first tenth %ld KiB, highest after it %ld KiB, "
        "at the end %ld KiB\n",
        PeakKiB(), residentAtTenth, residentMax, residentEnd);
    std::printf("failed frames %ld; memory %s\n", failedFrames,
                grew ? "GREW by more than 10% after the first tenth" : "stayed level");
    // Scripts can go by the exit code: 0 needs both no failed frame and level memory. Set-up
    // failures also give 1, wrong arguments 2.
    return failedFrames == 0 && !grew ? 0 : 1;
}
