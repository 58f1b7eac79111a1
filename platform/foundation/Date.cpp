/*
 * Formats a moment as text without the C library's time functions. stringFromDate shifts the time
 * by the zone's offset, fieldsOf splits it into calendar fields, and the pattern is then read once
 * from left to right, each run of a letter printing one field.
 */
#include "platform/foundation/Date.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace fnd {
namespace {

struct Fields {
    std::int64_t year;
    int month, day, hour, minute, second;
    double fraction;  // [0, 1)
};

// Days since 1970-01-01 to a proleptic Gregorian date (valid for every int64 day count we meet).
void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    // Counts from 1 March of year 0, so a leap day falls at the end of its year. Day 0 becomes
    // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which is 1 January 1970 after the year
    // step below.
    z += 719468;
    // Division truncates toward zero; the shift makes negative days round down, keeping doe at 0
    // or more.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a March-based year, so they belong to the next calendar year.
    if (m <= 2) ++y;
}

Fields fieldsOf(double t) {
    // Outside about +-292 billion years the calendar is meaningless; clamp instead of overflowing.
    constexpr double kLimit = 9.0e15;
    // NaN and infinities become the epoch, as they have no integer value to convert to.
    if (!std::isfinite(t)) t = 0;
    if (t > kLimit) t = kLimit;
    if (t < -kLimit) t = -kLimit;
    const double whole = std::floor(t);
    Fields f{};
    f.fraction = t - whole;
    std::int64_t secs = std::int64_t(whole);
    // Rounds down before 1970 too: second -1 gives day -1 and rem 86399, which is 23:59:59 on 31
    // December 1969.
    std::int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    std::int64_t rem = secs - days * 86400;
    f.hour = int(rem / 3600);
    f.minute = int(rem / 60 % 60);
    f.second = int(rem % 60);
    civilFromDays(days, f.year, f.month, f.day);
    return f;
}

std::string padded(std::int64_t v, size_t width) {
    bool negative = v < 0;
    std::string digits = std::to_string(negative ? -v : v);
    // The width is a minimum: longer numbers are kept whole, and the minus sign is not counted, so
    // -5 at width 4 gives "-0005".
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Date Date::now() {
    using namespace std::chrono;
    return Date(duration<double>(system_clock::now().time_since_epoch()).count());
}

std::string DateFormatter::stringFromDate(const Date& date) const {
    const Fields f = fieldsOf(date.timeIntervalSince1970() + zone_.offsetSeconds);
    std::string out;
    const std::string& p = pattern_;
    for (size_t i = 0; i < p.size();) {
        char c = p[i];
        if (c == '\'') {
            // 'literal', with '' standing for one quote inside or outside a literal.
            if (i + 1 < p.size() && p[i + 1] == '\'') {
                out.push_back('\'');
                i += 2;
                continue;
            }
            ++i;
            // Without a closing quote the literal runs to the end of the pattern. At 15:00, "h
            // 'o''clock' a" gives "3 o'clock PM".
            while (i < p.size()) {
                if (p[i] == '\'') {
                    if (i + 1 < p.size() && p[i + 1] == '\'') {
                        out.push_back('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out.push_back(p[i++]);
            }
            continue;
        }
        if (!isPatternLetter(c)) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t n = 1;
        while (i + n < p.size() && p[i + n] == c) ++n;
        i += n;
        switch (c) {
            case 'y':
                // Two letters print the last two digits, 2024 as "24"; adding 100 keeps the
                // remainder from going negative for years below 0. Other counts print the whole
                // year.
                out += n == 2 ? padded(((f.year % 100) + 100) % 100, 2) : padded(f.year, n);
                break;
            case 'M': out += padded(f.month, n); break;
            case 'd': out += padded(f.day, n); break;
            case 'H': out += padded(f.hour, n); break;
            case 'h': out += padded(f.hour % 12 == 0 ? 12 : f.hour % 12, n); break;
            case 'm': out += padded(f.minute, n); break;
            case 's': out += padded(f.second, n); break;
            case 'S': {
                // Fractions are truncated, never rounded up into the next second.
                const size_t digits = std::min<size_t>(n, 9);
                double scale = std::pow(10.0, double(digits));
                // The product can round up to the scale itself, which would print 1000 for "SSS";
                // the cap holds it at 999.
                double scaled = std::min(std::floor(f.fraction * scale), scale - 1);
                out += padded(std::int64_t(scaled), digits);
                // Letters beyond the ninth print zeros, so the field keeps the pattern's width.
                out.append(n - digits, '0');
                break;
            }
            case 'a': out += f.hour < 12 ? "AM" : "PM"; break;
            default: out.append(n, c); break;  // letters we do not know stay as written
        }
    }
    return out;
}

}  // namespace fnd
