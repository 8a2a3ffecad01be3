// Writing what a host rendered to a PNG file that viewers show correctly: straight
// (un-premultiplied) RGBA, rows top-down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Pixels.h"

namespace host {

// Premultiplied bottom-up bytes as read back from GL -> straight top-down bytes: each colour
// channel divided by alpha (rounded, at most 255); alpha 0 gives (0, 0, 0, 0).
std::vector<uint8_t> StraightTopDown(const PixelsU8& premultiplied);

// False with *error set when the file cannot be written.
bool WriteStraightPng(const std::string& path, const PixelsU8& premultiplied, std::string* error);

}  // namespace host
