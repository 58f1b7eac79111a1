/*
 * Hands callers the version string that a macro fixes at build time.
 */
#include "platform/foundation/Version.h"

namespace fnd {

const char* hovrexVersion() { return HOVREX_VERSION_STRING; }

}  // namespace fnd
