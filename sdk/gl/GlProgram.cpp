/*
 * Compiles a vertex and a fragment shader and links them into a program, stopping at the first
 * step that fails. build() deletes what it made on each failing path, so a caller that gets 0 has
 * nothing to free.
 */
#include "sdk/gl/GlProgram.h"

namespace sdk {

namespace {

GLuint compile(GLenum type, const char* source, std::string* error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    char log[1024] = "";
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(s);
    return 0;
}

}  // namespace

GLuint GlProgram::build(const char* vertex, const char* fragment, std::string* error) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
    // Skipped when the vertex shader failed, which keeps that shader's message in `error` and lets
    // one test of fs cover both failures.
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment, error) : 0;
    if (!fs) {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // While attached, a shader is only marked for deletion; GL frees it along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (linked) return p;
    char log[1024] = "";
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = std::string("the shaders do not link: ") + log;
    glDeleteProgram(p);
    return 0;
}

}  // namespace sdk
