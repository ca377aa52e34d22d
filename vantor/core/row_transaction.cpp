#include "vantor/core/row_transaction.h"

#include "vantor/core/connection.h"
#include "vantor/core/exchange.h"
#include "vantor/core/unnumbered_answers.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"

namespace vantor::core {

bool readyRow(int nport, ClosedRow closedRow, FrameId frameId)
{
    Row& row = sock[nport];
    if (frameId == FrameId::Zero && row.batchAnswerMayCome && row.hSocket != platform::kNoSocket) {
        if (!connectNumberAllowed(nport))
            return false;
        closeRow(nport);
    }
    // The automatic connect refuses what mbtcpConnect refuses: the last row
    // is in the table but is no caller's connection.
    if (closedRow != ClosedRow::Leave && row.hSocket == platform::kNoSocket &&
        (!connectNumberAllowed(nport) || !connectRow(nport, row.nPort, row.dwIP))) {
        if (closedRow == ClosedRow::ConnectAndLogFailure)
            log::write(log::kAutoConnectFailed);
        return false;
    }
    return true;
}

int exchangeOnRow(int nport, FrameId frameId, FrameLengths lengths, const std::uint8_t* request, std::uint8_t* receive,
                  int* received)
{
    Row& row = sock[nport];
    if (frameId == FrameId::Zero)
        row.mayHoldStaleBytes = true;
    const int result = DataExchange(nport, lengths, request, receive, received);
    if (frameId == FrameId::Zero)
        row.batchAnswerMayCome = batchAnswerMayStillCome(result == 1, receive, *received);
    return result;
}

} // namespace vantor::core
