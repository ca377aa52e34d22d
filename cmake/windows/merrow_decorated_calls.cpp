// Every call libmerrow exports under a decorated name, referenced once, so
// that each compiler writes down the name it gives the call (see
// vantor_decorated_calls.cpp).
#include "merrow/merrow.h"

typedef void (*AnyCall)();

AnyCall merrowDecoratedCalls[] = {
    reinterpret_cast<AnyCall>(&VORN_Set_Batch_Reg_Info),
    reinterpret_cast<AnyCall>(&VORN_Read_Batch_Reg_Info),
};
