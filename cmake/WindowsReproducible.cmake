# The same commit gives a byte-identical Velcora.dll in any folder on any day, so anyone can check
# that a released DLL was built from the source it names (scripts/check-reproducible.sh).
# Included by WindowsDependencies.cmake right after project(Velcora), before any target exists.
include_guard(GLOBAL)

# No build folder in the objects: file names kept by __FILE__ or debug information start at the
# source folder instead. The last matching map wins, so a build folder inside the source folder
# (the presets' build/windows) is named by its own map. Resource compiler excluded: it takes no
# compiler flags, and its output holds no path.
set(c_family $<COMPILE_LANGUAGE:C,CXX>)
add_compile_options(
  "$<${c_family}:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
  "$<${c_family}:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>"
  # The build date has no way in: __DATE__, __TIME__ and __TIMESTAMP__ are errors with -Werror.
  "$<${c_family}:-Wdate-time>")
# No link time in the PE header and the export directory (ld writes 0 there instead).
add_link_options(-Wl,--no-insert-timestamp)
