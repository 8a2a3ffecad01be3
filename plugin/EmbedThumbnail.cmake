# Turns the raw thumbnail (WIDTH x HEIGHT pixels, 4 bytes each) into a header holding its bytes,
# and refuses a file of the wrong size so a stale picture cannot ship with the wrong dimensions.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR expected "${WIDTH} * ${HEIGHT} * 4 * 2")
if(NOT digits EQUAL expected)
  message(FATAL_ERROR "${INPUT}: ${digits} hex digits, expected ${expected} (${WIDTH} x ${HEIGHT} RGBA)")
endif()
# 32 bytes a line, then each byte as a literal.
string(REPEAT "[0-9a-f]" 64 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from Thumbnail.rgba at build time.\n#pragma once\n\n#include <cstdint>\n\n"
  "inline constexpr uint32_t kThumbnailWidth = ${WIDTH};\n"
  "inline constexpr uint32_t kThumbnailHeight = ${HEIGHT};\n"
  "inline constexpr uint8_t kThumbnailRgba[] = {\n${bytes}};\n")
