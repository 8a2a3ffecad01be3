// The GL side of a frame: keeping the coverage texture in line with the coverage map, and drawing
// the quad with the mask program. Every binding is scoped and ends at the GL default.
#pragma once

#include <cstdint>
#include <vector>

#include "FFGLScreenQuad.h"
#include "FFGLShader.h"

namespace render {

// The uniforms of the frame, which DrawMask sets; they take the first slots of the program, and
// the parameters' uniforms follow from slot FrameUniformCount on.
enum FrameUniform : size_t {
    UniformResolution,
    UniformMaskTex,
    UniformHasTex,
    UniformTexSize,
    FrameUniformCount
};
extern const ffglex::UniformDeclaration kFrameUniforms[FrameUniformCount];

// Compiles the mask program from its embedded sources.
bool CompileMaskProgram(ffglex::FFGLShader& shader);

// An empty map drops the texture; otherwise the map is specified anew into the (kept) texture
// name as a one-channel 8-bit image of width x height tightly packed rows.
void UploadCoverageTexture(const std::vector<uint8_t>& coverage, int32_t width, int32_t height,
                           uint32_t& texture, int32_t& textureWidth, int32_t& textureHeight);

void DeleteCoverageTexture(uint32_t& texture);

// Sets the frame's uniforms for a viewport of width x height and the coverage texture (none when
// `texture` is 0 or textureWidth is not positive), and draws the quad; the parameters' uniforms
// must be set already. False, drawing nothing, when the program lacks a frame uniform.
bool DrawMask(ffglex::FFGLShader& shader, const ffglex::FFGLScreenQuad& quad, float width,
              float height, uint32_t texture, int32_t textureWidth, int32_t textureHeight);

}  // namespace render
