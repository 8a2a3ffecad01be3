// The uniforms of the mask program, each named once, here. The build declares every line of the
// form "    X(Name, type)" below to the fragment stage as "uniform type Name;" after its #version
// line (EmbedShader.cmake), so the GLSL uses these names without declaring them; MaskPass.cpp
// resolves the same list, in this order, each with the GL type of its GLSL type, into the slots
// MaskUniform numbers. A uniform listed here that the program never uses is not active, and
// resolving fails the instance (FFGLShader::ResolveUniforms).
#pragma once

#include <cstdint>

// clang-format off

// The frame's, which DrawMask sets: the viewport's size in pixels, the coverage texture (unit 0),
// whether there is one, and its size in pixels.
#define VELCORA_FRAME_UNIFORMS(X) \
    X(Resolution, vec2)           \
    X(MaskTex, sampler2D)         \
    X(HasTex, int)                \
    X(TexSize, vec2)

// The parameters', each named as the parameter (plugin/ParameterTable.h says which parameter sets
// which): options as their rounded index (compared with the option names MaskOptions.h hands the
// program), booleans as 0 or 1, other values as the host sent them (Rotation in degrees,
// counter-clockwise).
#define VELCORA_PARAMETER_UNIFORMS(X) \
    X(Mode, int)                      \
    X(Soft, float)                    \
    X(Offset, float)                  \
    X(Smooth, int)                    \
    X(Invert, int)                    \
    X(Red, float)                     \
    X(Green, float)                   \
    X(Blue, float)                    \
    X(Opacity, float)                 \
    X(Shape, int)                     \
    X(FitToFrame, int)                \
    X(Width, float)                   \
    X(Height, float)                  \
    X(CornerRadius, float)            \
    X(PosX, float)                    \
    X(PosY, float)                    \
    X(Rotation, float)                \
    X(FileFit, int)

// clang-format on

namespace render {

// The slot of each uniform in the resolved program: UniformName for the uniform Name.
#define VELCORA_UNIFORM_SLOT(name, type) Uniform##name,
// clang-format off
enum MaskUniform : uint32_t {
    VELCORA_FRAME_UNIFORMS(VELCORA_UNIFORM_SLOT)
    VELCORA_PARAMETER_UNIFORMS(VELCORA_UNIFORM_SLOT)
    MaskUniformCount
};
// clang-format on
#undef VELCORA_UNIFORM_SLOT

}  // namespace render
