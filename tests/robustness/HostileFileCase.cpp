/*
 * Builds rows of the hostile-file table. Each builder fills a FileCase and leaves the fields it
 * does not set at their defaults; the fixture is written only when the test calls make with its
 * folder. Case stores finished bytes, TiffCase and SvgCase a generator, and all three end in
 * Write.
 */
#include "HostileFileCase.h"

#include <gtest/gtest.h>

#include "TinyImages.h"

namespace tests::hostile {

std::string Write(const std::string& folder, const std::string& name,
                  const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    // A failed write is recorded but does not stop the case: the path is still returned and
    // loaded.
    EXPECT_TRUE(tests::images::WriteFile(path, bytes)) << path;
    return path;
}

FileCase PathCase(std::string name, std::function<std::string(const std::string& folder)> make,
                  Outcome outcome) {
    FileCase c;
    c.name = std::move(name);
    c.make = std::move(make);
    c.outcome = outcome;
    return c;
}

FileCase Case(std::string name, std::string fileName, std::vector<uint8_t> bytes, Outcome outcome,
              int width, int height) {
    FileCase c;
    c.name = std::move(name);
    // Captured by value, since make runs long after the parameters are gone.
    c.make = [fileName, bytes](const std::string& folder) {
        return Write(folder, fileName, bytes);
    };
    c.outcome = outcome;
    c.width = width;
    c.height = height;
    return c;
}

FileCase TiffCase(std::string name, std::function<std::vector<uint8_t>()> bytes, Outcome outcome) {
    FileCase c;
    c.name = std::move(name);
    c.make = [bytes](const std::string& folder) { return Write(folder, "mask.tif", bytes()); };
    c.outcome = outcome;
    return c;
}

FileCase SvgCase(std::string name, std::function<std::string()> drawing, Outcome outcome) {
    FileCase c;
    c.name = std::move(name);
    c.make = [drawing](const std::string& folder) {
        // Generated after the test's memory baseline, so building the text counts towards
        // peakBoundKiB.
        const std::string text = drawing();
        return Write(folder, "mask.svg", std::vector<uint8_t>(text.begin(), text.end()));
    };
    c.outcome = outcome;
    // Holds for the default viewport; covering 1920 x 1080 takes scale 30, hence 1920 x 1440.
    c.width = 64;
    c.height = 48;
    return c;
}

FileCase FailingSvgCase(std::string name, std::function<std::string()> drawing, std::string reason,
                        long peakBoundKiB) {
    FileCase c = SvgCase(std::move(name), std::move(drawing), Outcome::Fails);
    c.reason = std::move(reason);
    c.peakBoundKiB = peakBoundKiB;
    return c;
}

}  // namespace tests::hostile
