#pragma once
#include "platform/foundation/Date.h"

#include <string>

// Date texts. Patterns are the platform's (yyyy MM dd HH H hh h mm m ss s SSS a, 'literal').
// Formatting is in UTC, so a date built from a number of seconds after 1970 reads as that
// duration ("mm:ss" of 75 s gives "01:15") wherever the device is.
class DGKDate {
public:
    static std::string stringByDate(const fnd::Date& date, const std::string& format);
};
