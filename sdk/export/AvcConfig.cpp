/*
 * Reads H.264 parameter sets from an avcC record or a start-code stream into one form, joins two
 * such sets and writes the result back as a record. The other half handles the pictures that go
 * with it: start codes become length prefixes, and a prefixed picture is walked unit by unit to
 * learn whether it is an IDR picture or one that others refer to. The two halves meet in the NAL
 * length size, which callers take from the record and pass to the picture functions. An id from
 * freeId() given to an encoder beforehand is what lets its sets merge later.
 */
#include "sdk/export/AvcConfig.h"

#include <algorithm>

namespace sdk {

namespace {

constexpr int kSps = 7, kPps = 8, kIdr = 5;

// Exp-Golomb numbers from a NAL unit's payload, emulation-prevention bytes skipped.
class Bits {
public:
    // The bytes 0 0 3 1 are kept as 0 0 1. The zero count restarts after a skipped 3, so only
    // zeros that follow it can mark another.
    Bits(const std::vector<std::uint8_t>& nal, std::size_t from) {
        int zeros = 0;
        for (std::size_t i = from; i < nal.size(); ++i) {
            if (zeros >= 2 && nal[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = nal[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(nal[i]);
        }
    }
    // Takes the highest bit of each byte first. Past the end it returns 0 and sets bad_, which
    // stays set and makes ue() give -1.
    int bit() {
        if (at_ >= bytes_.size() * 8) {
            bad_ = true;
            return 0;
        }
        const int b = (bytes_[at_ / 8] >> (7 - at_ % 8)) & 1;
        ++at_;
        return b;
    }
    // Counts zeros up to the first 1, then reads that many further bits: 00101 has two zeros, v
    // goes 1, 2, 5, and the result is 4. More than 31 zeros counts as damage.
    long ue() {
        int zeros = 0;
        while (!bad_ && bit() == 0)
            if (++zeros > 31) bad_ = true;
        long v = 1;
        for (int i = 0; i < zeros && !bad_; ++i) v = v * 2 + bit();
        return bad_ ? -1 : v - 1;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool bad_ = false;
};

// The type is the low five bits of the first byte: 0x67 gives 7. An empty unit gives -1, which
// matches no type.
int nalType(const std::vector<std::uint8_t>& nal) { return nal.empty() ? -1 : nal[0] & 0x1f; }

// A set's own id: for a sequence set after profile, constraints and level; for a picture set first.
int idOf(const std::vector<std::uint8_t>& nal) {
    const int type = nalType(nal);
    if (type == kSps && nal.size() >= 4) return static_cast<int>(Bits(nal, 4).ue());
    if (type == kPps && nal.size() >= 2) return static_cast<int>(Bits(nal, 1).ue());
    return -1;
}

// Splits a start-code stream into its NAL units.
std::vector<std::vector<std::uint8_t>> annexBUnits(const std::uint8_t* d, std::size_t n) {
    std::vector<std::vector<std::uint8_t>> units;
    std::size_t i = 0, begin = std::string::npos;
    while (i + 2 < n) {
        // A four-byte start code is found by its last three bytes. Anything ahead of the first
        // start code belongs to no unit and is dropped.
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            if (begin != std::string::npos) {
                std::size_t end = i;
                while (end > begin && d[end - 1] == 0) --end;  // the zero of a four-byte start code
                units.emplace_back(d + begin, d + end);
            }
            i += 3;
            begin = i;
            continue;
        }
        ++i;
    }
    if (begin != std::string::npos && begin < n) units.emplace_back(d + begin, d + n);
    return units;
}

// High byte first: 300 is written as 1, 44.
void put16(std::vector<std::uint8_t>& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::optional<AvcConfig> AvcConfig::fromRecord(const std::uint8_t* d, std::size_t n) {
    if (!d || n < 7 || d[0] != 1) return std::nullopt;
    AvcConfig c;
    c.profile_ = d[1];
    c.compatibility_ = d[2];
    c.level_ = d[3];
    c.lengthSize_ = (d[4] & 3) + 1;
    std::size_t at = 6;  // past the header and the count of sequence sets
    // Reads `count` sets and moves the shared `at` past them. A zero or overlong length, a wrong
    // type or an unreadable id rejects the whole record, not just that set.
    auto sets = [&](std::size_t count, int type, std::vector<Set>& into) {
        for (std::size_t k = 0; k < count; ++k) {
            if (at + 2 > n) return false;
            const std::size_t len = (std::size_t{d[at]} << 8) | d[at + 1];
            at += 2;
            if (len == 0 || at + len > n) return false;
            Set s{{d + at, d + at + len}, -1};
            at += len;
            if (nalType(s.nal) != type || (s.id = idOf(s.nal)) < 0) return false;
            into.push_back(std::move(s));
        }
        return true;
    };
    // The order matters: the sequence sets leave `at` on the picture sets' count, which is checked
    // to exist before it is read, and at++ has stepped past it by the time the lambda runs.
    if (!sets(d[5] & 0x1f, kSps, c.sps_) || at >= n || !sets(d[at++], kPps, c.pps_)) return std::nullopt;
    if (c.sps_.empty() || c.pps_.empty()) return std::nullopt;
    c.tail_.assign(d + at, d + n);
    return c;
}

std::optional<AvcConfig> AvcConfig::fromAnnexB(const std::uint8_t* d, std::size_t n) {
    if (!d) return std::nullopt;
    AvcConfig c;
    for (auto& nal : annexBUnits(d, n)) {
        const int type = nalType(nal), id = idOf(nal);
        // Other units, and sets whose id cannot be read, are passed over here, where fromRecord()
        // would give up.
        if ((type != kSps && type != kPps) || id < 0) continue;
        if (type == kSps && nal.size() >= 4) {
            // With several sequence sets, the last one's profile and level stand.
            c.profile_ = nal[1];
            c.compatibility_ = nal[2];
            c.level_ = nal[3];
        }
        (type == kSps ? c.sps_ : c.pps_).push_back({std::move(nal), id});
    }
    if (c.sps_.empty() || c.pps_.empty()) return std::nullopt;
    // lengthSize_ keeps its default of 4 and tail_ stays empty, as the start-code form carries
    // neither.
    return c;
}

// One number has to be free in both lists: with sequence set 0 and picture sets 0 and 1, the
// answer is 2.
int AvcConfig::freeId() const {
    for (int id = 0; id < 32; ++id) {
        auto uses = [id](const Set& s) { return s.id == id; };
        if (std::none_of(sps_.begin(), sps_.end(), uses) && std::none_of(pps_.begin(), pps_.end(), uses)) return id;
    }
    return -1;
}

// Works on a copy, so a clash leaves this object as it was. Sequence ids are compared only with
// sequence ids, and picture ids with picture ids.
std::optional<AvcConfig> AvcConfig::mergedWith(const AvcConfig& other) const {
    AvcConfig m = *this;
    auto add = [](std::vector<Set>& into, const std::vector<Set>& from) {
        for (const Set& s : from) {
            if (std::any_of(into.begin(), into.end(), [&](const Set& t) { return t.id == s.id; })) return false;
            into.push_back(s);
        }
        return true;
    };
    if (!add(m.sps_, other.sps_) || !add(m.pps_, other.pps_)) return std::nullopt;
    m.level_ = std::max(level_, other.level_);
    // A constraint flag may be claimed for the joint stream only if both sides set it: 0xC0 and
    // 0x40 leave 0x40.
    m.compatibility_ = compatibility_ & other.compatibility_;
    return m;
}

// Writes the layout fromRecord() reads, with the reserved bits set: a length size of 4 gives 0xff,
// and one sequence set gives 0xe1.
std::vector<std::uint8_t> AvcConfig::record() const {
    std::vector<std::uint8_t> out{1, static_cast<std::uint8_t>(profile_), static_cast<std::uint8_t>(compatibility_),
                                  static_cast<std::uint8_t>(level_), static_cast<std::uint8_t>(0xfc | (lengthSize_ - 1)),
                                  static_cast<std::uint8_t>(0xe0 | sps_.size())};
    for (const Set& s : sps_) {
        put16(out, s.nal.size());
        out.insert(out.end(), s.nal.begin(), s.nal.end());
    }
    out.push_back(static_cast<std::uint8_t>(pps_.size()));
    for (const Set& s : pps_) {
        put16(out, s.nal.size());
        out.insert(out.end(), s.nal.begin(), s.nal.end());
    }
    out.insert(out.end(), tail_.begin(), tail_.end());
    return out;
}

std::vector<std::uint8_t> AvcConfig::lengthPrefixed(const std::uint8_t* d, std::size_t n, int lengthSize) {
    std::vector<std::uint8_t> out;
    for (const auto& nal : annexBUnits(d, n)) {
        const int type = nalType(nal);
        if (type == kSps || type == kPps) continue;
        // One unit that does not fit discards the whole picture: 70000 bytes with a two-byte
        // prefix leaves 1 after the shift. Four-byte prefixes skip the test.
        if (lengthSize < 4 && nal.size() >> (8 * lengthSize) != 0) return {};
        for (int b = lengthSize - 1; b >= 0; --b) out.push_back(static_cast<std::uint8_t>(nal.size() >> (8 * b)));
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

namespace {

// Calls `each` with the header byte of every NAL unit of a length-prefixed picture; false when
// the lengths do not add up.
template <class F>
bool eachUnit(const std::uint8_t* d, std::size_t n, int lengthSize, F each) {
    std::size_t at = 0;
    while (d && at < n) {
        // The prefix must be followed by at least one byte, since the header is read straight
        // after it.
        if (n - at <= static_cast<std::size_t>(lengthSize)) return false;
        std::size_t len = 0;
        for (int b = 0; b < lengthSize; ++b) len = (len << 8) | d[at + b];
        at += static_cast<std::size_t>(lengthSize);
        // Compared with what is left rather than by adding to `at`, so a huge length cannot wrap
        // round. Units before a bad one have already been passed to `each`, so callers must also
        // heed the result.
        if (len == 0 || len > n - at) return false;
        each(d[at]);
        at += len;
    }
    return d != nullptr;
}

}  // namespace

bool AvcConfig::holdsIdr(const std::uint8_t* d, std::size_t n, int lengthSize) {
    bool idr = false;
    // The walk finishes before `idr` is read, and a picture with broken lengths is not reported as
    // IDR even if such a slice was seen.
    return eachUnit(d, n, lengthSize, [&](std::uint8_t h) { idr = idr || (h & 0x1f) == kIdr; }) && idr;
}

bool AvcConfig::unreferenced(const std::uint8_t* d, std::size_t n, int lengthSize) {
    bool slice = false, referenced = false;
    const bool whole = eachUnit(d, n, lengthSize, [&](std::uint8_t h) {
        const int type = h & 0x1f;
        if (type >= 1 && type <= 5) {
            slice = true;
            // These two bits are nal_ref_idc: 0x41 leaves 0x40, so the slice is referred to, while
            // 0x01 leaves 0.
            referenced = referenced || (h & 0x60) != 0;
        }
    });
    // Broken lengths or no slice at all give false, so in doubt ClipCut decodes the picture
    // instead of skipping it.
    return whole && slice && !referenced;
}

}  // namespace sdk
