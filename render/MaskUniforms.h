// The sixteen values the mask program receives each frame, computed from the parameter values
// and the viewport without touching GL.
#pragma once

#include <cstdint>

struct MaskParameters {
    float mode, soft, offset, smooth, invert;
    float red, green, blue, opacity;
    float shape, fitToFrame, width, height, cornerRadius, posX, posY, rotation;
    float fileFit;
};

struct MaskUniforms {
    float resolution[2];
    int32_t mode;
    float soft;
    float offset;
    int32_t smooth;
    int32_t invert;
    float color[4];
    int32_t shape;
    float center[2];
    float halfSize[2];
    float radius;
    float rotation;
    int32_t maskTex;
    int32_t hasTex;
    float texSize[2];
    int32_t fit;
};

MaskUniforms ComputeMaskUniforms(const MaskParameters& parameters, float viewportWidth,
                                 float viewportHeight, uint32_t maskTexture,
                                 int32_t textureWidth, int32_t textureHeight);
