// The framebuffer a host hands a plug-in: one colour texture of a chosen size and format.
// Needs a current GLContext for its whole life.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ffgl/FFGLTypes.h"
#include "host/Pixels.h"

namespace host {

enum class TargetFormat {
    Rgba8,    // what hosts render into
    Rgba32F,  // exact float values for tests
};

class RenderTarget {
public:
    // Null with *error set when the framebuffer is incomplete.
    static std::unique_ptr<RenderTarget> Create(int width, int height, TargetFormat format,
                                                std::string* error = nullptr);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Reallocates the colour texture; the contents are undefined until the next clear.
    bool Resize(int width, int height, std::string* error = nullptr);

    // Binds the framebuffer for drawing and reading and sets the viewport to its size.
    void Bind() const;
    // Binds, then clears the colour to the given value.
    void Clear(float r, float g, float b, float a) const;

    PixelsF ReadFloats() const;
    PixelsU8 ReadBytes() const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    TargetFormat Format() const { return format_; }
    uint32_t Framebuffer() const { return framebuffer_; }
    uint32_t Texture() const { return texture_; }
    FFGLViewportStruct Viewport() const {
        return {0, 0, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)};
    }

private:
    RenderTarget(TargetFormat format) : format_(format) {}
    bool Allocate(int width, int height, std::string* error);

    TargetFormat format_;
    int width_ = 0;
    int height_ = 0;
    uint32_t framebuffer_ = 0;
    uint32_t texture_ = 0;
};

}  // namespace host
