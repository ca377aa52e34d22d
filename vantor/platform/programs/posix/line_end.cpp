#include "vantor/platform/programs/line_end.h"

namespace vantor::platform::programs {

const char* textModeLineEnd() { return "\n"; }

} // namespace vantor::platform::programs
