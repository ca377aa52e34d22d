#include "vantor/platform/programs/local_clock.h"

namespace vantor::platform::programs {

bool localCalendarTime(std::time_t seconds, std::tm& local) { return localtime_s(&local, &seconds) == 0; }

} // namespace vantor::platform::programs
