// The GL side of a frame: keeping the coverage texture in line with the coverage map, and drawing
// the quad with the mask program. Every binding is scoped and ends at the GL default.
#pragma once

#include <cstdint>
#include <vector>

#include "FFGLScreenQuad.h"
#include "FFGLShader.h"
#include "MaskUniforms.h"

namespace render {

// Compiles the mask program from its embedded sources.
bool CompileMaskProgram(ffglex::FFGLShader& shader);

// After CompileMaskProgram: resolves every uniform of MaskUniforms.h into its MaskUniform slot.
// False, with the first missing uniform's name in shader.LastError(), when the program lacks one
// of that name and type. Allocates the slot table (may throw std::bad_alloc).
bool ResolveMaskUniforms(ffglex::FFGLShader& shader);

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
