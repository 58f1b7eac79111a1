// URLs: any text either is refused or gives a URL whose path can be taken; any path makes a
// file URL that reads back as the same path.
#include "platform/foundation/Url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto url = fnd::Url::URLWithString(text)) {
        if (url->absoluteString() != text || url->scheme().empty()) std::abort();
        (void)url->path();
    }
    const std::string path = "/" + text;
    const fnd::Url file = fnd::Url::fileURLWithPath(path);
    if (file.path() != path) std::abort();
    auto again = fnd::Url::URLWithString(file.absoluteString());
    if (!again || !again->isFileURL() || again->path() != path) std::abort();
    return 0;
}
