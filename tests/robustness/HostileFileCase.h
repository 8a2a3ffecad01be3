// One row of the hostile-file table: how to make the file, what the load must end in, and what
// it may cost. The rows are grouped by what they attack, a file of cases each (Hostile*Cases.cpp);
// HostileFilesTest.cpp runs every row through plugMain, one process per row.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TinyImages.h"

// GCC names AddressSanitizer builds by a macro, clang (before 17) by a feature test; such builds
// need larger peak-memory bounds (VELCORA_TEST_ASAN).
#if defined(__SANITIZE_ADDRESS__)
#define VELCORA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELCORA_TEST_ASAN 1
#endif
#endif

namespace tests::hostile {

// The size the table's valid raster pictures have.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

// Peak resident memory a case may add, unless it says otherwise.
constexpr long kSmallCaseBoundKiB = 64 * 1024;

enum class Outcome { Fails, Loads };

struct FileCase {
    std::string name;
    // Makes the fixture inside the folder and returns the path the host sets.
    std::function<std::string(const std::string& folder)> make;
    Outcome outcome;
    int width = kWidth;  // the size the load line reports
    int height = kHeight;
    long peakBoundKiB = kSmallCaseBoundKiB;
    // The output size the load runs at (SVG drawings are rasterised to cover it).
    int viewportWidth = 64;
    int viewportHeight = 48;
    // For a failed load: text the reason line must hold (empty: any reason line will do).
    std::string reason;
    // What each linked file left out is noted as ("reference: reason"), in the drawing's order,
    // for the fixture folder; a line each before the load line.
    std::function<std::vector<std::string>(const std::string& folder)> refusedLinks = nullptr;
};

inline void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

// A valid picture of kWidth x kHeight in the format.
std::vector<uint8_t> ValidFile(tests::images::Format format);

// A case whose fixture `make` makes.
FileCase PathCase(std::string name, std::function<std::string(const std::string& folder)> make,
                  Outcome outcome);

// Writes `bytes` to folder/name and returns the path.
std::string Write(const std::string& folder, const std::string& name,
                  const std::vector<uint8_t>& bytes);

// A case whose file holds `bytes` under `fileName`.
FileCase Case(std::string name, std::string fileName, std::vector<uint8_t> bytes, Outcome outcome,
              int width = kWidth, int height = kHeight);

// Cases whose file is made when the case runs, not when the table is built: the table is built in
// every process, before any case's peak memory is measured. A TIFF file is named mask.tif; a
// drawing is mask.svg, 64 x 48 like the default viewport.
FileCase TiffCase(std::string name, std::function<std::vector<uint8_t>()> bytes, Outcome outcome);
FileCase SvgCase(std::string name, std::function<std::string()> drawing, Outcome outcome);
// An SvgCase that fails with a reason line holding `reason`.
FileCase FailingSvgCase(std::string name, std::function<std::string()> drawing, std::string reason,
                        long peakBoundKiB = kSmallCaseBoundKiB);

// Every row: those of HostileFormatCases.cpp, then the rows by what they attack.
std::vector<FileCase> AllCases();
std::vector<FileCase> ParsingCases();  // quadratic or unbounded work while parsing a drawing
std::vector<FileCase> BudgetCases();   // budgets of pictures, filters and drawing work
std::vector<FileCase> ReaderCases();   // raster readers on legal but hostile layouts and sizes
std::vector<FileCase> LinkCases();     // linked pictures and the path rule
std::vector<FileCase> BuildCases();    // values copied or parsed again per use or descendant

}  // namespace tests::hostile
