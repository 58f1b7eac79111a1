#pragma once
#include <string>

namespace fnd {

// A moment as seconds since 1970-01-01 00:00:00 UTC.
class Date {
public:
    explicit Date(double secondsSince1970 = 0) : t_(secondsSince1970) {}
    static Date dateWithTimeIntervalSince1970(double s) { return Date(s); }
    static Date now();
    double timeIntervalSince1970() const { return t_; }

private:
    double t_;
};

// A fixed offset from UTC in seconds (+19800 for UTC+5:30).
struct TimeZone {
    int offsetSeconds = 0;
    static TimeZone utc() { return {}; }
};

// Unicode date patterns: yyyy MM dd HH H hh h mm m ss s SSS a, quoted literals 'text'.
class DateFormatter {
public:
    void setDateFormat(std::string pattern) { pattern_ = std::move(pattern); }
    void setTimeZone(TimeZone zone) { zone_ = zone; }
    std::string stringFromDate(const Date& date) const;

private:
    std::string pattern_;
    TimeZone zone_;
};

}  // namespace fnd
