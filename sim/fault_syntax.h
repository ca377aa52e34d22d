// The --fault option of the plcsim executable.
//
//   silent              read requests, never answer them
//   delay:MS            answer after MS milliseconds
//   lag:MS              the answer leaves MS milliseconds after its request
//                       arrived, or after the answer before it left, and the
//                       connection goes on reading meanwhile (a stack that
//                       holds answers back, as Nagle's algorithm does)
//   split:AT[,AT..]:MS  cut the answer at byte offsets AT, MS between pieces
//   wrongtid            answer with the transaction id + 1
//   extra:N             append N bytes 0xEE to the answer
//   truncate:N          send only the first N bytes of the answer
//   exception:CODE      answer function | 0x80 with exception CODE (9 bytes)
//   privateerror:CODE[:LENGTH]
//                       full-length answer (or LENGTH bytes, 9 to 65535) with
//                       function | 0x80 and CODE at byte 8, the rest zero
//   hold-until-next     keep the answer; send it when the next request on the
//                       same connection arrives, before that one's answer
//   close               close the connection after reading the request
//   reset               reset the connection after reading the request
//   refuse              refuse every connection
#pragma once

#include "sim/plcsim.h"

#include <string>

namespace plcsim {

struct FaultOption {
    bool refuse = false; // "refuse" is not a fault of a request but of the listener
    Fault fault;
};

// False, with a message in `error`, when `text` does not follow the syntax above.
bool parseFault(const std::string& text, FaultOption& option, std::string& error);

// The syntax above, one fault per line, for --help.
const char* faultSyntax();

} // namespace plcsim
