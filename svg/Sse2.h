// SSE2 is part of every x86-64 processor; other targets take the portable paths. Whether a build
// has it is decided for every library in simd/Simd.h.
#pragma once

#include "simd/Simd.h"

#ifdef SIMD_SSE2
#define SVG_SSE2 1
#endif
