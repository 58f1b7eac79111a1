#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace sdk {

// A GLSL program from a vertex and a fragment shader's source. Context current.
class GlProgram {
public:
    // The linked program, or 0 with the compiler's or linker's words in `error`.
    static GLuint build(const char* vertex, const char* fragment, std::string* error = nullptr);
};

}  // namespace sdk
