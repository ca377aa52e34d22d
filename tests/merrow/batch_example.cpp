// The batch list example of the README, run by batch_test.cpp against the
// simulator.
#include "merrow/merrow.h"

// Reads coil 10, register 100 and the 32-bit value in registers 200 and 201
// in one list; n entries read, or 0.
int RunBatchExample(int nport, int values[3])
{
    BatchRegInfo list[] = {
        {3, 10, 0},   // batch type 3 (element type 35), index 10: coil 10
        {8, 100, 0},  // batch type 8 (element type 40), index 100: register 100
        {13, 200, 0}, // batch type 13 (element type 45): registers 200 (low half) and 201
    };
    const int n = sizeof list / sizeof list[0];

    // Sends the list; its values come back with it.
    if (VORN_Set_Batch_Reg_Info(list, n, nport) != n)
        return 0;
    // Later: the same list's values again, in one short request.
    if (VORN_Read_Batch_Reg_Info(list, n, nport) != n)
        return 0;
    for (int i = 0; i < n; ++i)
        values[i] = list[i].nValue;
    return n;
}
