// VORN_Set_Batch_Reg_Info and VORN_Read_Batch_Reg_Info: Vorn batch register
// lists over Vantor's batch calls, which frame the requests and reconnect a
// closed connection. Merrow keeps no copy of a list: each call sizes the
// answer from the entries it is given and reads the answer by them.
#include "merrow/merrow.h"

#include "merrow/answer_layout.h"
#include "merrow/batch_list.h"
#include "merrow/link_state.h"
#include "merrow/refusal.h"
#include "vantor/vantor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// 0 when the call may go on, else the reason it is refused for.
int BatchCallRefusal(const BatchRegInfo* pInfo, int nCount, int nport)
{
    if (merrow::bEthInit == 0)
        return VANTOR_E_NOT_CONNECTED;
    const bool allowed =
        pInfo != nullptr && nCount >= 1 && nCount <= merrow::kMaxBatchEntries && merrow::InTable(nport);
    return allowed ? VANTOR_OK : VANTOR_E_ARGUMENT;
}

// The call's result for an answer Vantor accepted; an error answer or one
// without the values leaves its reason for mbtcpLastError.
int Answered(unsigned char normalFunction, const unsigned char* answer, BatchRegInfo* pInfo, int nCount)
{
    const int result = merrow::BatchAnswerResult(normalFunction, answer, pInfo, nCount);
    if (answer[merrow::answer_at::kFunction] == (normalFunction | merrow::answer_at::kErrorFlag))
        merrow::RecordReason(VANTOR_E_PRIVATE_ERROR | answer[merrow::answer_at::kErrorCode]);
    else if (answer[merrow::answer_at::kFunction] != normalFunction || result == 0)
        merrow::RecordReason(VANTOR_E_UNEXPECTED_ANSWER);
    return result;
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

int SetBatch(BatchRegInfo* pInfo, int nCount, int nport)
{
    if (const int refusal = BatchCallRefusal(pInfo, nCount, nport))
        return merrow::Refuse(refusal);
    const std::optional<merrow::BatchCounts> counts = merrow::CountBatchEntries(pInfo, nCount);
    std::optional<std::vector<std::uint16_t>> addresses = merrow::BatchAddressList(pInfo, nCount);
    if (!counts || !addresses)
        return merrow::Refuse(VANTOR_E_ARGUMENT);
    AnswerBuffer answer(merrow::BatchAnswerLength(*counts));
    if (BatchSetReadRegCfg(nport, counts->bits, merrow::BatchRegisterCount(*counts), addresses->data(),
                           answer.data()) == 0)
        return 0;
    return Answered(merrow::kSetBatchAnswer, answer.bytes(), pInfo, nCount);
}

int ReadBatch(BatchRegInfo* pInfo, int nCount, int nport)
{
    if (const int refusal = BatchCallRefusal(pInfo, nCount, nport))
        return merrow::Refuse(refusal);
    const std::optional<merrow::BatchCounts> counts = merrow::CountBatchEntries(pInfo, nCount);
    if (!counts)
        return merrow::Refuse(VANTOR_E_ARGUMENT);
    const int length = merrow::BatchAnswerLength(*counts);
    AnswerBuffer answer(length);
    if (BatchReadReg(nport, length, answer.data()) == 0)
        return 0;
    return Answered(merrow::kReadBatchAnswer, answer.bytes(), pInfo, nCount);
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
