# Cross-compiling the Windows x86-64 product on Debian with mingw-w64.
#
# The "posix" flavour of the compilers is used: its libstdc++ has std::thread and std::mutex (the
# layer and the mask loader rely on them), backed by winpthreads. Everything the compiler brings
# (libgcc, libstdc++, winpthreads) is linked statically, so Velcora.dll imports only system DLLs:
# -static-libstdc++ alone would still leave an import of libwinpthread-1.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VELCORA_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VELCORA_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VELCORA_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VELCORA_MINGW_TRIPLE}-windres)
find_program(VELCORA_MINGW_OBJDUMP NAMES ${VELCORA_MINGW_TRIPLE}-objdump REQUIRED)

# Libraries and headers come from the mingw sysroot only; programs (npm, the emulator) from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELCORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The released plug-in carries no symbol table (half the file); debug builds keep it.
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")

# The project's Windows-only dependencies (GLEW, GoogleTest, stb), the flags that make the DLL
# reproducible and the way its Windows programs run under Wine are set up right after
# project(Velcora).
set(CMAKE_PROJECT_Velcora_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
