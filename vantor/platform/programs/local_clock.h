// The calendar time of the local time zone, for the time stamps programs print.
#pragma once

#include <ctime>

namespace vantor::platform::programs {

// `seconds` in local time; false when the system cannot convert it.
bool localCalendarTime(std::time_t seconds, std::tm& local);

} // namespace vantor::platform::programs
