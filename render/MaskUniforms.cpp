/*
 * Turns raw parameter values, the viewport and the texture's size into one filled set of uniform
 * values.
 */
#include "MaskUniforms.h"

#include <algorithm>

#include "ParamRead.h"

MaskUniforms ComputeMaskUniforms(const MaskParameters& p, float W, float H, uint32_t maskTexture,
                                 int32_t textureWidth, int32_t textureHeight) {
    const bool fit = IsOn(p.fitToFrame);
    MaskUniforms u{};
    u.resolution[0] = W;
    u.resolution[1] = H;
    u.mode = OptionIndex(p.mode);
    u.soft = p.soft;
    u.offset = p.offset;
    u.smooth = IsOn(p.smooth) ? 1 : 0;
    u.invert = IsOn(p.invert) ? 1 : 0;
    u.color[0] = p.red;
    u.color[1] = p.green;
    u.color[2] = p.blue;
    u.color[3] = p.opacity;
    // Any index other than 1 falls back to 0, here and for the fit below.
    u.shape = OptionIndex(p.shape) == 1 ? 1 : 0;
    // The position is an offset from the middle: at W 1920, a posX of 100 gives 1060.
    u.center[0] = 0.5f * W + p.posX;
    u.center[1] = 0.5f * H + p.posY;
    // When fitted, the half size follows the viewport and the width and height parameters are
    // ignored.
    u.halfSize[0] = fit ? 0.5f * W : 0.5f * p.width;
    u.halfSize[1] = fit ? 0.5f * H : 0.5f * p.height;
    u.radius = p.cornerRadius;
    u.rotation = p.rotation;
    u.maskTex = 0;
    u.hasTex = (maskTexture != 0 && textureWidth > 0) ? 1 : 0;
    u.texSize[0] = static_cast<float>(std::max(textureWidth, 1));
    u.texSize[1] = static_cast<float>(std::max(textureHeight, 1));
    u.fit = OptionIndex(p.fileFit) == 1 ? 1 : 0;
    return u;
}
