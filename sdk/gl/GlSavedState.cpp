/*
 * Takes a snapshot of the GL state that drawing and pixel transfers change, and puts it back when
 * the object goes out of scope. The constructor asks the current context for each value and the
 * destructor writes them back, selecting a framebuffer or texture unit before the state that
 * depends on it. The same context must be current at both ends. Texture bindings are kept for the
 * 2D target of unit 0 alone, so code inside the scope has to stay on that unit and target.
 */
#include "sdk/gl/GlSavedState.h"

namespace sdk {

namespace {

void setEnabled(GLenum cap, GLboolean on) {
    if (on) glEnable(cap);
    else glDisable(cap);
}

}  // namespace

GlSavedState::GlSavedState() {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
    // This answers for the read framebuffer bound at the moment, so it is asked before anything is
    // rebound.
    glGetIntegerv(GL_READ_BUFFER, &readBuffer_);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment_);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength_);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &packSkipRows_);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &packSkipPixels_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment_);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength_);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpackSkipRows_);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpackSkipPixels_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
    // A binding query answers for the active unit, so unit 0 is selected after the game's own
    // choice has been noted. Unit 0 is still active when the constructor returns.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask_);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor_);
    // Colour and alpha can have different factors and equations, so they are read apart and put
    // back through the separate calls.
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb_);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb_);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha_);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha_);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEqRgb_);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEqAlpha_);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    srgb_ = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    blend_ = glIsEnabled(GL_BLEND);
    depth_ = glIsEnabled(GL_DEPTH_TEST);
    stencil_ = glIsEnabled(GL_STENCIL_TEST);
    cull_ = glIsEnabled(GL_CULL_FACE);
    discard_ = glIsEnabled(GL_RASTERIZER_DISCARD);
}

GlSavedState::~GlSavedState() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    // The read buffer belongs to the bound read framebuffer: put back the game's.
    glReadBuffer(static_cast<GLenum>(readBuffer_));
    // The two framebuffer targets are put back one by one, since the game may read from one
    // framebuffer while drawing to another.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer_));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer_));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
    glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength_);
    glPixelStorei(GL_PACK_SKIP_ROWS, packSkipRows_);
    glPixelStorei(GL_PACK_SKIP_PIXELS, packSkipPixels_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength_);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, unpackSkipRows_);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, unpackSkipPixels_);
    glUseProgram(static_cast<GLuint>(program_));
    glBindVertexArray(static_cast<GLuint>(vertexArray_));
    // The array buffer binding belongs to the context and not to the vertex array, so binding the
    // vertex array does not bring it back.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer_));
    // The saved texture must go to unit 0, and only then is the game's unit selected: if it was on
    // unit 3, unit 0 gets its texture back first and unit 3 becomes active after.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    glActiveTexture(static_cast<GLenum>(activeTexture_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
    glClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
    glBlendFuncSeparate(static_cast<GLenum>(blendSrcRgb_), static_cast<GLenum>(blendDstRgb_),
                        static_cast<GLenum>(blendSrcAlpha_), static_cast<GLenum>(blendDstAlpha_));
    glBlendEquationSeparate(static_cast<GLenum>(blendEqRgb_), static_cast<GLenum>(blendEqAlpha_));
    // Each switch goes back to the value seen, off as well as on, because code in the scope may
    // have turned blending on just as it turned other tests off.
    setEnabled(GL_SCISSOR_TEST, scissor_);
    setEnabled(GL_FRAMEBUFFER_SRGB, srgb_);
    setEnabled(GL_BLEND, blend_);
    setEnabled(GL_DEPTH_TEST, depth_);
    setEnabled(GL_STENCIL_TEST, stencil_);
    setEnabled(GL_CULL_FACE, cull_);
    setEnabled(GL_RASTERIZER_DISCARD, discard_);
}

}  // namespace sdk
