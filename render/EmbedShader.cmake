# Turns a .glsl file into a header holding its text as a raw string literal, so the shader
# sources stay real GLSL files that editors and validators understand. With DEFINES, every
# enumerator line "    Name = value," of that header becomes a "#define Name value" placed
# after the #version line (which must stay first), so the program names the option values as
# the C++ code does.
file(READ "${INPUT}" source)
if(DEFINES)
  set(enumerator "^    ([A-Za-z][A-Za-z0-9]*) = (-?[0-9]+),$")
  file(STRINGS "${DEFINES}" lines REGEX "${enumerator}")
  if(NOT lines)
    message(FATAL_ERROR "${DEFINES} holds no enumerator lines")
  endif()
  get_filename_component(defines_name "${DEFINES}" NAME)
  set(defines "// Generated from ${defines_name}.\n")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "${enumerator}" "#define \\1 \\2\n" define "${line}")
    string(APPEND defines "${define}")
  endforeach()
  string(FIND "${source}" "\n" end_of_version)
  math(EXPR start_of_body "${end_of_version} + 1")
  string(SUBSTRING "${source}" 0 ${start_of_body} version_line)
  string(SUBSTRING "${source}" ${start_of_body} -1 body)
  set(source "${version_line}${defines}${body}")
endif()
file(WRITE "${OUTPUT}" "// Generated from ${NAME}.glsl at build time.\n#pragma once\n\ninline constexpr const char ${NAME}Source[] = R\"glsl(${source})glsl\";\n")
