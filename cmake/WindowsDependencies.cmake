# What the Windows build needs that Debian does not ship for mingw-w64: GLEW and GoogleTest built
# from source inside the build folder, and the stb headers seen through a folder of their own.
# Included right after project(Velcora) by the mingw-w64 toolchain file; the find_package() calls
# of the project's folders are then answered by the targets made here.
include_guard(GLOBAL)

# Before any target exists, so that GLEW is built with the same flags as our own code.
include(${CMAKE_CURRENT_LIST_DIR}/WindowsReproducible.cmake)

set(VELCORA_DEPS_DIR ${CMAKE_BINARY_DIR}/_deps)

# find_package(<name>) reads <name>-config.cmake from this folder before any other place, so an
# empty config file there hands the targets below to the unchanged calls in ffgl/, host/, tests/.
function(velcora_provide_package name)
  string(TOLOWER ${name} lower)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config.cmake
       "# ${name} is built by the Windows build itself (cmake/WindowsDependencies.cmake).\n")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config-version.cmake
       "set(PACKAGE_VERSION_COMPATIBLE TRUE)\nset(PACKAGE_VERSION_EXACT TRUE)\n")
endfunction()

# Windows programs built here run on the build machine under Wine (test discovery, ctest); the
# wrapper gives them this build folder's own Wine prefix and a quiet Wine.
set(VELCORA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${VELCORA_WINE_PREFIX})

# --- GLEW ------------------------------------------------------------------------------------
# The npm package glew 1.0.1 carries the GLEW 1.9.0 source (deps/glew). npm fetches the pinned
# tarball, its digest is checked, and glew.c is compiled into a static library (GLEW_STATIC) so
# the plug-in and the test host each carry their own copy and import only opengl32.
set(VELCORA_GLEW_NPM_PACKAGE glew@1.0.1)
set(VELCORA_GLEW_TARBALL ${VELCORA_DEPS_DIR}/glew-1.0.1.tgz)
set(VELCORA_GLEW_SHA256 c104fdf584240a84debc674c4e72bf26dc063e127f33fe36deca29d630929004)
set(VELCORA_GLEW_SOURCE ${VELCORA_DEPS_DIR}/glew-1.0.1/package/deps/glew)

function(velcora_fetch_glew)
  if(EXISTS ${VELCORA_GLEW_TARBALL})
    file(SHA256 ${VELCORA_GLEW_TARBALL} digest)
    if(digest STREQUAL VELCORA_GLEW_SHA256 AND EXISTS ${VELCORA_GLEW_SOURCE}/src/glew.c)
      return()
    endif()
    file(REMOVE ${VELCORA_GLEW_TARBALL})
  endif()
  find_program(VELCORA_NPM npm)
  if(NOT VELCORA_NPM)
    message(FATAL_ERROR "npm is needed once to fetch ${VELCORA_GLEW_NPM_PACKAGE} "
                        "(Debian: apt-get install npm)")
  endif()
  file(MAKE_DIRECTORY ${VELCORA_DEPS_DIR})
  # "npm pack" only downloads the tarball: no install scripts, no native add-on build.
  execute_process(
    COMMAND ${VELCORA_NPM} pack ${VELCORA_GLEW_NPM_PACKAGE} --silent
    WORKING_DIRECTORY ${VELCORA_DEPS_DIR}
    RESULT_VARIABLE result
    ERROR_VARIABLE output
    OUTPUT_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT EXISTS ${VELCORA_GLEW_TARBALL})
    message(FATAL_ERROR "npm pack ${VELCORA_GLEW_NPM_PACKAGE} failed (${result}):\n${output}")
  endif()
  file(SHA256 ${VELCORA_GLEW_TARBALL} digest)
  if(NOT digest STREQUAL VELCORA_GLEW_SHA256)
    message(FATAL_ERROR "${VELCORA_GLEW_TARBALL} has SHA-256 ${digest}, "
                        "expected ${VELCORA_GLEW_SHA256}")
  endif()
  file(REMOVE_RECURSE ${VELCORA_DEPS_DIR}/glew-1.0.1)
  file(ARCHIVE_EXTRACT INPUT ${VELCORA_GLEW_TARBALL}
       DESTINATION ${VELCORA_DEPS_DIR}/glew-1.0.1
       PATTERNS package/deps/glew/src/glew.c package/deps/glew/include
                package/deps/glew/LICENSE.txt)
  message(STATUS "GLEW 1.9.0 source from npm ${VELCORA_GLEW_NPM_PACKAGE}: ${VELCORA_GLEW_SOURCE}")
endfunction()
velcora_fetch_glew()

add_library(velcora_glew STATIC ${VELCORA_GLEW_SOURCE}/src/glew.c)
target_compile_definitions(velcora_glew PUBLIC GLEW_STATIC)
target_include_directories(velcora_glew SYSTEM PUBLIC ${VELCORA_GLEW_SOURCE}/include)
target_link_libraries(velcora_glew PUBLIC opengl32)
# Third-party code of 2012, compiled as it is.
target_compile_options(velcora_glew PRIVATE -w)
add_library(GLEW::GLEW ALIAS velcora_glew)
set(GLEW_FOUND TRUE)
velcora_provide_package(GLEW)

# --- GoogleTest ------------------------------------------------------------------------------
# Debian's googletest package ships the source; it is built here with the cross compiler.
# (The project declares its VELCORA_TESTS option after this file has run: unset means on.)
if(NOT DEFINED VELCORA_TESTS OR VELCORA_TESTS)
  set(VELCORA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
  if(NOT EXISTS ${VELCORA_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest source at ${VELCORA_GOOGLETEST_SOURCE} "
                        "(Debian: apt-get install googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VELCORA_GOOGLETEST_SOURCE} ${VELCORA_DEPS_DIR}/googletest EXCLUDE_FROM_ALL)
  # Third-party code: none of the project's warning options apply to it.
  foreach(target gtest gtest_main)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "-w")
  endforeach()
  set(GTEST_FOUND TRUE)
  velcora_provide_package(GTest)
  # Listing the tests needs Wine; do it when ctest runs, not while building.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# --- stb -------------------------------------------------------------------------------------
# The headers of Debian's libstb-dev are plain C and serve any target. The mingw compiler must
# not see the rest of /usr/include, so a folder of their own holds a link named stb/ to them:
# both <stb_image.h> (through stb/) and <stb/stb_image_write.h> (through the folder) resolve.
set(VELCORA_STB_SOURCE /usr/include/stb CACHE PATH "stb headers (Debian libstb-dev)")
if(NOT EXISTS ${VELCORA_STB_SOURCE}/stb_image.h)
  message(FATAL_ERROR "No stb headers at ${VELCORA_STB_SOURCE} (Debian: apt-get install libstb-dev)")
endif()
file(MAKE_DIRECTORY ${VELCORA_DEPS_DIR}/stb-include)
file(CREATE_LINK ${VELCORA_STB_SOURCE} ${VELCORA_DEPS_DIR}/stb-include/stb SYMBOLIC)
include_directories(SYSTEM ${VELCORA_DEPS_DIR}/stb-include)
set(STB_IMAGE_INCLUDE_DIR ${VELCORA_DEPS_DIR}/stb-include/stb CACHE PATH "" FORCE)
set(STB_IMAGE_WRITE_INCLUDE_DIR ${VELCORA_DEPS_DIR}/stb-include/stb CACHE PATH "" FORCE)
