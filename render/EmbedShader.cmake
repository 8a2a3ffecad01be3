# Turns a .glsl file into a header holding its text as a raw string literal, so the shader
# sources stay real GLSL files that editors and validators understand.
file(READ "${INPUT}" source)
file(WRITE "${OUTPUT}" "// Generated from ${NAME}.glsl at build time.\n#pragma once\n\ninline constexpr const char ${NAME}Source[] = R\"glsl(${source})glsl\";\n")
