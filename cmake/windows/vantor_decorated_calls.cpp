// Every call libvantor exports under a decorated name, referenced once, so
// that each compiler writes down the name it gives the call. The build
// compiles this for Microsoft's ABI (clang) and for MinGW's, never links it,
// and pairs the names (derive_exports.sh).
#include "vantor/vantor.h"

typedef void (*AnyCall)();

AnyCall vantorDecoratedCalls[] = {
    reinterpret_cast<AnyCall>(static_cast<void (*)(VantorMfcStringArgument)>(&AppLogOut)),
    reinterpret_cast<AnyCall>(static_cast<int (*)(VantorMfcStringReference, VantorMfcStringReference)>(&FileWriteline)),
    reinterpret_cast<AnyCall>(static_cast<void (*)(VantorMfcStringArgument, unsigned char*, int)>(&WriteMultiData)),
    reinterpret_cast<AnyCall>(&WriteErrorInfo),
    reinterpret_cast<AnyCall>(&CheckData),
    reinterpret_cast<AnyCall>(&WriteFilterOfRead),
    reinterpret_cast<AnyCall>(&WriteFilterOfWrite),
    reinterpret_cast<AnyCall>(&WriteFilterOfMutlWrite),
    reinterpret_cast<AnyCall>(&BatchSetReadRegCfg),
    reinterpret_cast<AnyCall>(&BatchReadReg),
    reinterpret_cast<AnyCall>(&WriteMotionCmd),
};

void vantorDecoratedAssignments(SOCKET_DATA& row, const SOCKET_DATA& other, tcp_keepalive& settings,
                                const tcp_keepalive& otherSettings)
{
    row = other;
    settings = otherSettings;
}
