// How a Merrow call that fails before it reaches Vantor, or that turns an
// answer Vantor accepted into a failure, leaves its reason for
// mbtcpLastError, as Vantor's own calls do.
#pragma once

#include "vantor/vantor.h" // the reasons, VANTOR_E_...

#include <string>

namespace merrow {

// Hands the reason to the libvantor that serves Merrow's other calls, when
// that libvantor keeps reasons. Recording them is not one of the calls Merrow
// needs from libvantor, so a libvantor without it is served all the same and
// the reason is dropped.
void RecordReason(int reason);

inline int Refuse(int reason)
{
    RecordReason(reason);
    return 0;
}

// A refused argument, with the sentence that names it and what the call
// allows (argument_refusals.h), for mbtcpErrorText. A libvantor without the
// recorder of sentences gets the reason alone. 0, the result of a refusal.
int RefuseArgument(const std::string& why);

} // namespace merrow
