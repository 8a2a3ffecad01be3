// SSE2 is part of every x86-64 processor; other targets take the portable paths.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SVG_SSE2 1
#endif
