/*
 * Owns a framebuffer object with one colour texture and reads pixels back from it. Creation
 * generates both GL names once; a resize keeps those names and only replaces the texture's
 * storage, through the same allocation step. Clearing and reading bind the framebuffer first, so
 * they do not depend on what was bound before, and they leave it bound afterwards.
 */
#include "host/RenderTarget.h"

#include <cstdio>

#include "host/HostGL.h"

namespace host {

std::unique_ptr<RenderTarget> RenderTarget::Create(int width, int height, TargetFormat format,
                                                   std::string* error) {
    std::unique_ptr<RenderTarget> target(new RenderTarget(format));
    GLuint framebuffer = 0, texture = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenTextures(1, &texture);
    target->framebuffer_ = framebuffer;
    target->texture_ = texture;
    // Both names are already stored in the object, so returning null here still deletes them
    // through the destructor.
    if (!target->Allocate(width, height, error)) return nullptr;
    return target;
}

RenderTarget::~RenderTarget() {
    GLuint framebuffer = framebuffer_, texture = texture_;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Only this target's own binding is undone; another framebuffer bound for drawing stays bound.
    if (static_cast<GLuint>(bound) == framebuffer) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

bool RenderTarget::Resize(int width, int height, std::string* error) {
    return Allocate(width, height, error);
}

// Leaves the framebuffer bound and texture unit 0 empty, the state a plug-in expects on entry.
bool RenderTarget::Allocate(int width, int height, std::string* error) {
    // Tested before anything changes, so a refused size leaves the old size and storage in place.
    if (width <= 0 || height <= 0) {
        if (error) *error = "render target size must be positive";
        return false;
    }
    width_ = width;
    height_ = height;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (format_ == TargetFormat::Rgba32F) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
    }
    // The texture has level 0 only. GL's default minifying filter expects mipmaps, and without
    // this change sampling would treat the texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (error) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "framebuffer incomplete (0x%04X)", status);
            *error = buffer;
        }
        return false;
    }
    glViewport(0, 0, width, height);
    return true;
}

void RenderTarget::Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
}

void RenderTarget::Clear(float r, float g, float b, float a) const {
    Bind();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

PixelsF RenderTarget::ReadFloats() const {
    PixelsF pixels;
    pixels.width = width_;
    pixels.height = height_;
    // The cast widens the product before it is formed: 30000 x 30000 x 4 is 3.6 billion, too large
    // for a 32-bit int.
    pixels.data.resize(static_cast<size_t>(width_) * height_ * 4);
    Bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, pixels.data.data());
    // 4 is GL's default pack alignment, put back for later readbacks.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

PixelsU8 RenderTarget::ReadBytes() const {
    PixelsU8 pixels;
    pixels.width = width_;
    pixels.height = height_;
    pixels.data.resize(static_cast<size_t>(width_) * height_ * 4);
    Bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Row 0 is the bottom row. From a float target, GL clamps values to 0..1 before scaling them
    // to 0..255.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

}  // namespace host
