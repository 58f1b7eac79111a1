#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

namespace sdk {

// The GL state the SDK's GL parts change inside a game's frame, read on construction and put
// back on destruction, so that the game's next call finds its context as it left it. Context
// current on the calling thread.
class GlSavedState {
public:
    GlSavedState();
    ~GlSavedState();
    GlSavedState(const GlSavedState&) = delete;
    GlSavedState& operator=(const GlSavedState&) = delete;

private:
    GLint readFramebuffer_ = 0, drawFramebuffer_ = 0, readBuffer_ = 0;
    GLint packBuffer_ = 0, unpackBuffer_ = 0;
    GLint packAlignment_ = 4, packRowLength_ = 0, packSkipRows_ = 0, packSkipPixels_ = 0;
    GLint unpackAlignment_ = 4, unpackRowLength_ = 0, unpackSkipRows_ = 0, unpackSkipPixels_ = 0;
    GLint program_ = 0, vertexArray_ = 0, arrayBuffer_ = 0, activeTexture_ = GL_TEXTURE0, texture_ = 0;
    GLint viewport_[4] = {0, 0, 0, 0};
    GLboolean colorMask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLfloat clearColor_[4] = {0, 0, 0, 0};
    GLint blendSrcRgb_ = GL_ONE, blendDstRgb_ = GL_ZERO, blendSrcAlpha_ = GL_ONE, blendDstAlpha_ = GL_ZERO;
    GLint blendEqRgb_ = GL_FUNC_ADD, blendEqAlpha_ = GL_FUNC_ADD;
    GLboolean scissor_ = GL_FALSE, srgb_ = GL_FALSE, blend_ = GL_FALSE, depth_ = GL_FALSE, stencil_ = GL_FALSE;
    GLboolean cull_ = GL_FALSE, discard_ = GL_FALSE;
};

}  // namespace sdk
