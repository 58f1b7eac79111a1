// The reference player's decoder: bytes written to a file open or give none; an opened file
// gives frames in showing order, seeks anywhere (the ends and beyond included) and decodes its
// sound, a piece at a time from anywhere, into whole interleaved frames. Never a crash, a hang or an out-of-range conversion.
#include "fuzz/FuzzSupport.h"
#include "platform/ui/Image.h"
#include "sdk/player/VideoDecoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkFrame(const std::optional<sdk::VideoDecoder::Frame>& f) {
    if (!f) return;
    check(f->image && f->image->pixelWidth() > 0 && f->image->pixelHeight() > 0);
    check(std::isfinite(f->time) && f->time >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeScratchFile("player", data, size);
    std::string error;
    auto decoder = sdk::VideoDecoder::open(path, &error);
    if (!decoder) {
        check(!error.empty());
        return 0;
    }
    const double d = decoder->duration();
    check(std::isfinite(d) && d >= 0);
    for (int i = 0; i < 4; ++i) checkFrame(decoder->next());
    for (double t : {d / 2, 0.0, d, d + 1, -1.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        checkFrame(decoder->seek(t));
        checkFrame(decoder->next());
    }
    if (auto stream = sdk::VideoDecoder::SoundStream::open(path)) {
        check(stream->channels() >= 1 && stream->channels() <= 2 && stream->rate() > 0);
        // A few pieces from the start, then from the middle and past the end.
        auto pieces = [&] {
            for (int i = 0; i < 3; ++i) {
                auto piece = stream->read(0.5);
                if (!piece) break;
                check(piece->channels == stream->channels() && piece->rate == stream->rate());
                check(piece->samples && piece->samples->size() % static_cast<std::size_t>(piece->channels) == 0);
            }
        };
        pieces();
        for (double t : {d / 2, d + 1, -1.0, std::numeric_limits<double>::quiet_NaN()})
            if (stream->seek(t)) pieces();
    }
    return 0;
}
