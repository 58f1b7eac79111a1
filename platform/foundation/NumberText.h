#pragma once
#include <cstdio>
#include <string>

namespace fnd {

// A number for a person to read in a message, as printf's %g has it: six significant digits,
// an exponent for the very large or small ("1e+300" rather than 301 digits), "nan" and "inf".
inline std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace fnd
