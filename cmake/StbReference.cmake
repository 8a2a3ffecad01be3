# stb_image compiled as a test's reference (tests/maskfile/StbPngReference.cpp): its locals start
# at zero, so that what it reads from memory it never wrote (a palette entry past the palette) is
# a defined value the comparison can expect. Clang before 16 asks for an extra switch for this.
function(velcora_zero_initialised source)
  set(options -ftrivial-auto-var-init=zero)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    list(APPEND options -enable-trivial-auto-var-init-zero-knowing-it-will-be-removed-from-clang)
  endif()
  # The reference is not under test: the sanitizers check our reader, not stb_image.
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=[^ ]*undefined")
    list(APPEND options -fno-sanitize=undefined)
  endif()
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
