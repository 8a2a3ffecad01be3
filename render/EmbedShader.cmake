# Turns a .glsl file into a header holding its text as a raw string literal, so the shader
# sources stay real GLSL files that editors and validators understand. Whatever DEFINES and
# UNIFORMS add is placed after the #version line, which must stay first:
# - DEFINES: every enumerator line "    Name = value," of that header becomes "#define Name value",
#   so the program names the option values as the C++ code does;
# - UNIFORMS: every line "    X(Name, type)" of that header becomes "uniform type Name;", so the
#   program declares its uniforms from the list the C++ code resolves.
file(READ "${INPUT}" source)

# Appends to `text` one generated line per line of `header` that matches `line` (a pattern for
# one whole line), rewritten by `replacement`; a header without such a line is a mistake in the
# build. Lines are matched in the file's text rather than in a CMake list, where a backslash at
# the end of a line would join it to the next one.
function(append_generated text header line replacement)
  file(READ "${header}" content)
  # Each line between newlines of its own, so that a match ends where the next one starts.
  string(REPLACE "\n" "\n\n" content "\n${content}\n")
  string(REGEX MATCHALL "\n${line}\n" matches "${content}")
  if(NOT matches)
    message(FATAL_ERROR "${header} holds no line of the form ${line}")
  endif()
  get_filename_component(header_name "${header}" NAME)
  set(generated "${${text}}// Generated from ${header_name}.\n")
  foreach(match IN LISTS matches)
    string(REGEX REPLACE "^\n${line}\n$" "${replacement}\n" out "${match}")
    string(APPEND generated "${out}")
  endforeach()
  set(${text} "${generated}" PARENT_SCOPE)
endfunction()

set(prelude "")
if(DEFINES)
  append_generated(prelude "${DEFINES}" "    ([A-Za-z][A-Za-z0-9]*) = (-?[0-9]+)," "#define \\1 \\2")
endif()
if(UNIFORMS)
  append_generated(prelude "${UNIFORMS}"
    "    X\\(([A-Za-z][A-Za-z0-9]*), ([A-Za-z][A-Za-z0-9]*)\\) *\\\\?" "uniform \\2 \\1;")
endif()
if(prelude)
  string(FIND "${source}" "\n" end_of_version)
  math(EXPR start_of_body "${end_of_version} + 1")
  string(SUBSTRING "${source}" 0 ${start_of_body} version_line)
  string(SUBSTRING "${source}" ${start_of_body} -1 body)
  set(source "${version_line}${prelude}${body}")
endif()
file(WRITE "${OUTPUT}" "// Generated from ${NAME}.glsl at build time.\n#pragma once\n\ninline constexpr const char ${NAME}Source[] = R\"glsl(${source})glsl\";\n")
