// The GL side of a frame: keeping the coverage texture in line with the coverage map, and drawing
// the quad with the mask program. Every binding is scoped and ends at the GL default.
#pragma once

#include <cstdint>
#include <vector>

#include "FFGLScreenQuad.h"
#include "FFGLShader.h"
#include "MaskUniforms.h"

// Compiles the mask program from its embedded sources.
bool CompileMaskProgram(ffglex::FFGLShader& shader);

// An empty map drops the texture; otherwise the map is specified anew into the (kept) texture
// name as a one-channel 8-bit image of width x height tightly packed rows.
void UploadCoverageTexture(const std::vector<uint8_t>& coverage, int32_t width, int32_t height,
                           uint32_t& texture, int32_t& textureWidth, int32_t& textureHeight);

void DeleteCoverageTexture(uint32_t& texture);

void DrawMask(ffglex::FFGLShader& shader, const ffglex::FFGLScreenQuad& quad, uint32_t texture,
              const MaskUniforms& uniforms);
