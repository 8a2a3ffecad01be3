/*
 * Works out on the CPU which colour a mask pixel should have. ModelPixel takes one of two paths:
 * file mode samples the coverage image, while the other modes turn the pixel into a depth from the
 * mask's edge and ramp it over the soft width. Both end in the same invert, opacity and
 * premultiply step. ParameterValues turns the same settings into the writes that put an instance
 * in the matching state.
 */
#include "MaskModel.h"

#include <algorithm>
#include <cmath>

#include "MaskOptions.h"
#include "ParameterTable.h"

namespace {

float Clamp(float x, float lo, float hi) {
    return std::max(lo, std::min(x, hi));
}

int Round(float v) {
    return static_cast<int>(std::lroundf(v));
}

// GL_LINEAR with GL_CLAMP_TO_EDGE on a one-channel 8-bit texture; v = 0 is the first row.
float SampleBilinear(const CoverageImage& image, float u, float v) {
    // Texel centres lie at half positions, hence the 0.5. With width 4 and u = 0.5, x is 1.5 and
    // texels 1 and 2 count half each; at u = 0, x is -0.5 and the clamp in texel reads texel 0
    // twice.
    const float x = u * image.width - 0.5f;
    const float y = v * image.height - 0.5f;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0;
    const float fy = y - y0;
    const auto texel = [&](int tx, int ty) {
        tx = std::clamp(tx, 0, image.width - 1);
        ty = std::clamp(ty, 0, image.height - 1);
        return image.bytes[static_cast<size_t>(ty) * image.width + tx] / 255.0f;
    };
    const float top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
    const float bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

}  // namespace

std::vector<std::pair<uint32_t, float>> ParameterValues(const MaskSettings& s) {
    using namespace plugin;
    return {{Mode, s.mode},
            {Soft, s.soft},
            {Offset, s.offset},
            {Smooth, s.smooth},
            {Invert, s.invert},
            {Red, s.red},
            {Green, s.green},
            {Blue, s.blue},
            {Opacity, s.opacity},
            {Shape, s.shape},
            {FitToFrame, s.fitToFrame},
            {Width, s.width},
            {Height, s.height},
            {CornerRadius, s.cornerRadius},
            {PosX, s.posX},
            {PosY, s.posY},
            {Rotation, s.rotation},
            {FileFit, s.fileFit}};
}

float ModelRectDepth(float qx, float qy, float hx, float hy, float r, float band) {
    const float R = Clamp(std::max(r, band), 0.0f, std::min(hx, hy));
    // A band wider than the half size would meet itself in a sharp ridge along the middle, so ex
    // and ey round that off. For hx = 50 and band = 100, ex is 25. It enters both aqx and hcx, so
    // at qx = hx they still cancel and the edge keeps depth 0. With band <= hx it is 0 and aqx is
    // plain |qx|.
    const float ex = 0.5f * std::max(band - hx, 0.0f);
    const float ey = 0.5f * std::max(band - hy, 0.0f);
    const float aqx = std::sqrt(qx * qx + ex * ex);
    const float aqy = std::sqrt(qy * qy + ey * ey);
    const float hcx = std::sqrt(hx * hx + ex * ex);
    const float hcy = std::sqrt(hy * hy + ey * ey);
    const float bx = aqx - (hcx - R);
    const float by = aqy - (hcy - R);
    const float ox = std::max(bx, 0.0f);
    const float oy = std::max(by, 0.0f);
    const float sd = std::sqrt(ox * ox + oy * oy) + std::min(std::max(bx, by), 0.0f) - R;
    return -sd;
}

std::array<float, 4> ModelPixel(const MaskSettings& s, float W, float H, float px, float py,
                                const CoverageImage* texture) {
    const int mode = Round(s.mode);
    const bool invert = s.invert > 0.5f;
    const auto premultiplied = [&](float a) {
        return std::array<float, 4>{s.red * a, s.green * a, s.blue * a, a};
    };

    if (mode == render::ModeFile) {
        float u = px / W;
        float v = 1.0f - py / H;
        const bool hasTex = texture != nullptr && texture->width > 0;
        if (Round(s.fileFit) == render::FitContain) {
            const float tw = hasTex ? static_cast<float>(texture->width) : 1.0f;
            const float th = hasTex ? static_cast<float>(texture->height) : 1.0f;
            const float ia = tw / std::max(th, 1.0f);
            const float ca = W / std::max(H, 1.0f);
            // The image keeps its aspect and leaves bars on one axis. A 200 x 100 image in a 100 x
            // 100 frame gives ia = 2, ca = 1, sx = 1, sy = 0.5, so v from 0.25 to 0.75 spans the
            // whole image.
            const float sx = ia > ca ? 1.0f : ia / ca;
            const float sy = ia > ca ? ca / ia : 1.0f;
            u = (u - 0.5f) / sx + 0.5f;
            v = (v - 0.5f) / sy + 0.5f;
        }
        float cov = 0.0f;
        // Bars and a missing texture keep coverage 0, which the invert below turns into full
        // coverage.
        if (hasTex && u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)
            cov = SampleBilinear(*texture, u, v);
        return premultiplied((invert ? 1.0f - cov : cov) * s.opacity);
    }

    const float band = s.soft + std::max(s.offset, 0.0f);
    float dist;
    switch (mode) {
        case render::ModeBottom: dist = py; break;
        case render::ModeTop: dist = H - py; break;
        case render::ModeLeft: dist = px; break;
        case render::ModeRight: dist = W - px; break;
        case render::ModeFrame:
            dist = ModelRectDepth(px - 0.5f * W, py - 0.5f * H, 0.5f * W, 0.5f * H, 0.0f, band);
            break;
        default: {  // the shape, also for a mode that names no option
            const bool fit = s.fitToFrame > 0.5f;
            const float cx = 0.5f * W + s.posX;
            const float cy = 0.5f * H + s.posY;
            const float hx = std::max(fit ? 0.5f * W : 0.5f * s.width, 0.5f);
            const float hy = std::max(fit ? 0.5f * H : 0.5f * s.height, 0.5f);
            const float dx = px - cx;
            const float dy = py - cy;
            const float a = s.rotation * 3.14159265358979f / 180.0f;
            const float c = std::cos(a);
            const float sn = std::sin(a);
            const float qx = c * dx + sn * dy;
            const float qy = -sn * dx + c * dy;
            if (Round(s.shape) == render::ShapeEllipse) {
                const float lx = qx / hx;
                const float ly = qy / hy;
                // Scaled by the shorter half axis, so this is exact for a circle only: with hx =
                // 100 and hy = 50, the point (50, 0) gets depth 25.
                dist = (1.0f - std::sqrt(lx * lx + ly * ly)) * std::min(hx, hy);
            } else {
                dist = ModelRectDepth(qx, qy, hx, hy, s.cornerRadius, band);
            }
        }
    }
    dist -= s.offset;
    // Below half a pixel the edge is a hard step, which also avoids dividing by zero. With the
    // defaults, dist 27 becomes 50 after the offset of -23, so t is 0.5 and the alpha 0.5.
    float t = s.soft < 0.5f ? (dist > 0.0f ? 1.0f : 0.0f) : Clamp(dist / s.soft, 0.0f, 1.0f);
    if (s.smooth > 0.5f) t = t * t * (3.0f - 2.0f * t);
    return premultiplied((invert ? t : 1.0f - t) * s.opacity);
}
