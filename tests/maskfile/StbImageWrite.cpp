// stb_image_write for the tests' fixtures, compiled on its own: its JPEG writer shifts signed
// values in ways the undefined-behaviour sanitizer rejects, so this file is built without it
// (see CMakeLists.txt); the code under test keeps every check.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
