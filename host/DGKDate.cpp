/*
 * Formats with a new formatter on each call, so no pattern carries over.
 */
#include "host/DGKDate.h"

std::string DGKDate::stringByDate(const fnd::Date& date, const std::string& format) {
    fnd::DateFormatter formatter;
    formatter.setDateFormat(format);
    formatter.setTimeZone(fnd::TimeZone::utc());
    return formatter.stringFromDate(date);
}
