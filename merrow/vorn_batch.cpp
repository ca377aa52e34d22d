// VORN_Set_Batch_Reg_Info and VORN_Read_Batch_Reg_Info: Vorn batch register
// lists over Vantor's batch calls, which frame the requests and reconnect a
// closed connection. Merrow keeps no copy of a list: each call sizes the
// answer from the entries it is given and reads the answer by them.
#include "merrow/merrow.h"

#include "merrow/argument_refusals.h"
#include "merrow/batch_list.h"
#include "merrow/link_state.h"
#include "merrow/refusal.h"
#include "vantor/vantor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The call's result; the reason, when the outcome has one, is left for
// mbtcpLastError.
int Finish(const merrow::BatchOutcome& outcome)
{
    if (outcome.reason != VANTOR_OK)
        merrow::RecordReason(outcome.reason);
    return outcome.result;
}

// The call's receive buffer, sized from the list: whole ints, as Vantor types
// it, holding at least the answer's length, so that no answer runs past it.
class AnswerBuffer {
public:
    explicit AnswerBuffer(int length) : ints_((static_cast<std::size_t>(length) + sizeof(int) - 1) / sizeof(int), 0) {}
    int* data() { return ints_.data(); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(ints_.data()); }

private:
    std::vector<int> ints_;
};

// A batch call's refusal, with the sentence of a refused argument.
int Refused(int reason, const BatchRegInfo* pInfo, int nCount, int nport)
{
    if (reason != VANTOR_E_ARGUMENT)
        return merrow::Refuse(reason);
    return merrow::RefuseArgument(merrow::BatchListRefused(pInfo, nCount).empty()
                                      ? merrow::ConnectionOutside(nport, VANTOR_TABLE_ROWS - 1)
                                      : merrow::BatchListRefused(pInfo, nCount));
}

int SetBatch(BatchRegInfo* pInfo, int nCount, int nport)
{
    if (const int refusal = merrow::BatchCallRefusal(merrow::bEthInit != 0, pInfo, nCount, nport))
        return Refused(refusal, pInfo, nCount, nport);
    const std::optional<merrow::BatchCounts> counts = merrow::CountBatchEntries(pInfo, nCount);
    std::optional<std::vector<std::uint16_t>> addresses = merrow::BatchAddressList(pInfo, nCount);
    if (!counts || !addresses)
        return merrow::RefuseArgument(merrow::BatchEntriesRefused(pInfo, nCount));
    AnswerBuffer answer(merrow::BatchAnswerLength(*counts));
    if (BatchSetReadRegCfg(nport, counts->bits, merrow::BatchRegisterCount(*counts), addresses->data(),
                           answer.data()) == 0)
        return 0;
    return Finish(merrow::BatchAnswerOutcome(merrow::kSetBatchAnswer, answer.bytes(), pInfo, nCount));
}

int ReadBatch(BatchRegInfo* pInfo, int nCount, int nport)
{
    if (const int refusal = merrow::BatchCallRefusal(merrow::bEthInit != 0, pInfo, nCount, nport))
        return Refused(refusal, pInfo, nCount, nport);
    const std::optional<merrow::BatchCounts> counts = merrow::CountBatchEntries(pInfo, nCount);
    if (!counts)
        return merrow::RefuseArgument(merrow::BatchEntriesRefused(pInfo, nCount));
    const int length = merrow::BatchAnswerLength(*counts);
    AnswerBuffer answer(length);
    if (BatchReadReg(nport, length, answer.data()) == 0)
        return 0;
    return Finish(merrow::BatchAnswerOutcome(merrow::kReadBatchAnswer, answer.bytes(), pInfo, nCount));
}

} // namespace

int VORN_Set_Batch_Reg_Info(BatchRegInfo* pInfo, int nCount, int nport)
{
    try {
        return SetBatch(pInfo, nCount, nport);
    } catch (...) {
        return 0;
    }
}

int VORN_Read_Batch_Reg_Info(BatchRegInfo* pInfo, int nCount, int nport)
{
    try {
        return ReadBatch(pInfo, nCount, nport);
    } catch (...) {
        return 0;
    }
}
