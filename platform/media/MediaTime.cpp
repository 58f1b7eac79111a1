#include "platform/media/MediaTime.h"

namespace av {

namespace {
__extension__ typedef __int128 Wide;  // exact cross products of 64-bit values and 32-bit scales
}

int MediaTime::compare(const MediaTime& other) const {
    if (!isValid() || !other.isValid()) {
        return static_cast<int>(isValid()) - static_cast<int>(other.isValid());
    }
    const Wide a = static_cast<Wide>(value) * other.timescale;
    const Wide b = static_cast<Wide>(other.value) * timescale;
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace av
