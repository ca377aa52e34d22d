#include "vantor/platform/programs/local_clock.h"

namespace vantor::platform::programs {

bool localCalendarTime(std::time_t seconds, std::tm& local) { return localtime_r(&seconds, &local) != nullptr; }

} // namespace vantor::platform::programs
