/*
 * Turns a device's read plan into library calls, and their raw answers into tag values. poll()
 * runs the batch read, the planned runs and the worker's image in that order into one PollResult,
 * and the first failure skips the rest. A step that fails returns false with kind and reason
 * already filled in. Most failure texts come from the library's last error, so they are fetched
 * right after the failing call, before another call can replace it. Between polls the class itself
 * remembers just one thing, batchDefined_: whether the controller holds the batch list. write()
 * does not use the plan; it picks its call by worker, family and width of the tag.
 */
#include "device_poller.h"

#include "elements.h"
#include "host_address.h"
#include "modbus_frames.h"
#include "system.h"
#include "worker_image.h"

#include "merrow/merrow.h"
#include "vantor/vantor.h"

#include <algorithm>
#include <chrono>

namespace gateway {

namespace {

// The libraries take the receive wait in thousandths of a millisecond.
constexpr int kDelayUnitsPerMs = 1000;
// An answer of the standard read codes: header, byte count, data.
constexpr int kAnswerRoom = 9 + 2 * kMaxModbusRegisters + 16;

using Clock = std::chrono::steady_clock;

// The last error can be VANTOR_OK even though a call returned failure, and its text would then
// mislead, so a general phrase stands in. Call it directly after the failed call.
std::string lastReason()
{
    // fail() makes the same distinction, but needs the code itself as well, for the kind.
    const int reason = mbtcpLastError();
    return reason == VANTOR_OK ? std::string("the call failed") : std::string(mbtcpErrorText(reason));
}

} // namespace

int receiveWaitOf(const Device& device)
{
    // A wait set in the configuration wins and is used as it stands, without regard to timeoutMs.
    if (device.receiveWaitMs > 0)
        return device.receiveWaitMs;
    // A time-out of 1000 ms gives 1000 / 100 - 1 = 9 ms per wait. Below 200 ms the division leaves
    // 0 or less, so the floor of 1 keeps the wait positive.
    return std::max(1, device.timeoutMs / 100 - 1);
}

// For 1000 ms this gives 1000 / 5 - 5 = 195, and five times 195 + 5 is 1000 again. The floor of 5
// takes effect below 50 ms. receiveWaitMs has no influence here; it sets the device's own row
// alone.
int workerReceiveWaitOf(const Device& device)
{
    // The worker reads an answer in five waits, 5 ms apart.
    return std::max(5, device.timeoutMs / 5 - 5);
}

// The names end up in the metrics by way of PollResult::kind, so renaming one changes what is
// counted there. readBatch() and readRun() also write some of them as literals, which must stay
// spelled the same.
std::string failureKind(int reason)
{
    switch (VANTOR_ERROR_KIND(reason)) {
    // A failure without a recorded reason lands here; it shares "other" with the codes the switch
    // does not list.
    case VANTOR_OK: return "other";
    case VANTOR_E_ARGUMENT: return "refused";
    case VANTOR_E_NOT_CONNECTED: return "not_connected";
    case VANTOR_E_ALREADY_OPEN: return "already_open";
    case VANTOR_E_CONNECT_REFUSED: return "connect_refused";
    case VANTOR_E_CONNECT_TIMEOUT: return "connect_timeout";
    case VANTOR_E_SEND: return "send";
    case VANTOR_E_NO_ANSWER: return "no_answer";
    case VANTOR_E_SHORT_ANSWER: return "short_answer";
    case VANTOR_E_WRONG_ID: return "wrong_id";
    case VANTOR_E_CONNECTION_LOST: return "connection_lost";
    case VANTOR_E_EXCEPTION: return "exception";
    case VANTOR_E_PRIVATE_ERROR: return "private_error";
    case VANTOR_E_UNEXPECTED_ANSWER: return "unexpected_answer";
    default: return "other";
    }
}

// Keeps a reference to the device, which must outlive the poller. The plan is computed once, so
// the tag indexes in it hold as long as the device's tags do not change.
DevicePoller::DevicePoller(const Device& device, int connection)
        : device_(device), connection_(connection), plan_(planReads(device))
{
}

DevicePoller::~DevicePoller() { mbtcpClose(connection_); }

// The worker is started even when the connect failed, so an unreachable controller at start-up
// does not leave the device without it. The result still reports the connect.
bool DevicePoller::open(std::string& reason)
{
    // Without an address there is nothing to connect to: the row's time-outs stay unset and the
    // worker is not started.
    const auto address = vantorctl::hostAddress(device_.host, reason);
    if (!address)
        return false;
    address_ = *address;
    // Both waits are set before the connect, so that they already hold for it.
    mbtcpSetTimeout(connection_, device_.timeoutMs);
    mbtcpSetDelay(connection_, receiveWaitOf(device_) * kDelayUnitsPerMs);
    bool connected = false;
    if (device_.family == DeviceFamily::Modbus)
        connected = mbtcpConnectString(connection_, device_.port, address_.c_str()) == 1;
    else
        // Sets the process-wide link flag that every soft-element call
        // checks; it is never cleared while the gateway runs.
        connected = Init_ETH_String(address_.c_str(), connection_, device_.port) != 0;
    // Read before the worker's calls below, which could replace the last error. If the worker
    // fails too, its reason overwrites this one.
    if (!connected)
        reason = lastReason();
    if (device_.worker.enabled) {
        // The worker has its own row in the connection table, so its wait is set apart from the
        // device's, and before the process starts.
        mbtcpSetDelay(connection_ + VANTOR_WORKER_ROW_OFFSET, workerReceiveWaitOf(device_) * kDelayUnitsPerMs);
        if (!StartApiExProcess(connection_, device_.port, networkOrderAddress(address_), device_.worker.mode)) {
            reason = "the worker did not start: " + lastReason();
            return false;
        }
    }
    return connected;
}

// Must follow the failed call with no other library call between them, as both kind and reason are
// taken from the last error.
void DevicePoller::fail(PollResult& result, const std::string& what)
{
    const int reason = mbtcpLastError();
    result.ok = false;
    result.kind = failureKind(reason);
    result.reason = what + ": " + (reason == VANTOR_OK ? std::string("the call failed") : mbtcpErrorText(reason));
}

PollResult DevicePoller::poll()
{
    PollResult result;
    // One empty slot per tag, so the reads can store by tag index. After a failure some slots may
    // already be filled, so values are meaningful as a whole just when ok is true.
    result.values.resize(device_.tags.size());
    const auto started = Clock::now();
    result.ok = true;
    // An empty plan part sends nothing: a device whose tags all come from runs or the worker skips
    // the batch call.
    if (!plan_.batch.entries.empty())
        result.ok = readBatch(result);
    for (const RunRead& run : plan_.runs)
        if (result.ok)
            result.ok = readRun(run, result);
    if (result.ok && device_.worker.enabled)
        result.ok = readWorker(result);
    // Taken on failure as well, so it then covers the time spent up to the failed request.
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return result;
}

bool DevicePoller::readBatch(PollResult& result)
{
    // A fresh copy for each poll: the call writes the values into nValue, and the plan itself
    // stays unchanged.
    std::vector<BatchRegInfo> entries;
    for (const PlannedEntry& planned : plan_.batch.entries)
        entries.push_back({planned.batchType, planned.index, 0});
    const int count = static_cast<int>(entries.size());
    // The list goes out once and after every failure: a reconnected
    // controller has lost it.
    const bool define = !batchDefined_;
    const int answer = define ? VORN_Set_Batch_Reg_Info(entries.data(), count, connection_)
                              : VORN_Read_Batch_Reg_Info(entries.data(), count, connection_);
    ++result.requests;
    // Success is the number of entries. Zero means the call failed and the library holds the
    // reason; another number is taken as the controller's own error code, for which there is no
    // library text. Either way the list is sent again at the next poll.
    if (answer != count) {
        batchDefined_ = false;
        if (answer == 0)
            fail(result, define ? "batch list" : "batch read");
        else {
            result.kind = "private_error";
            result.reason = std::string(define ? "batch list" : "batch read") + ": the controller answered error " +
                            std::to_string(answer);
        }
        return false;
    }
    batchDefined_ = true;
    // slot.tag counts in the device's tags, slot.at in the batch entries, which keep the plan's
    // order.
    for (const TagSlot& slot : plan_.batch.tags) {
        const Tag& tag = device_.tags[slot.tag];
        const PlannedEntry& first = plan_.batch.entries[slot.at];
        // Both calls leave the values in entries, so the poll that sends the list already delivers
        // values.
        const int value = entries[slot.at].nValue;
        // The group of the slot's first entry decides how nValue is read: a bit, a whole 32-bit
        // value, or one register. In the last case a 32-bit tag needs the next entry too, so the
        // plan must place its two entries side by side, low word first.
        if (first.group == vantorctl::BatchGroup::Bit)
            result.values[slot.tag] = bitValue(tag, value != 0);
        else if (first.group == vantorctl::BatchGroup::Double)
            result.values[slot.tag] =
                registerValue(tag, {static_cast<std::uint16_t>(value & 0xFFFF),
                                    static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) >> 16)});
        else if (registersOf(tag.type) == 2)
            result.values[slot.tag] = registerValue(
                tag, {static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(entries[slot.at + 1].nValue)});
        else
            result.values[slot.tag] = registerValue(tag, {static_cast<std::uint16_t>(value)});
    }
    return true;
}

bool DevicePoller::readRun(const RunRead& run, PollResult& result)
{
    // Bytes rather than vector<bool>, because the soft-element calls need a plain buffer to write
    // to.
    std::vector<std::uint8_t> bits;
    std::vector<std::uint16_t> registers;
    // Counted before the call, so a request that fails counts too.
    ++result.requests;
    const std::string what = std::string(run.bit ? "read bits" : "read registers") + " from " +
                             std::to_string(run.start) + " x" + std::to_string(run.count);
    if (device_.family == DeviceFamily::Modbus) {
        unsigned char answer[kAnswerRoom] = {};
        int length = 0;
        using Read = int (*)(int, int, int, int, unsigned char*, int*);
        // The four read functions share one signature, so just the function differs by table; the
        // call and the checks after it are common.
        Read read = mbtcpfcn03;
        switch (run.table) {
        case vantorctl::Table::Coils: read = mbtcpfcn01; break;
        case vantorctl::Table::Discrete: read = mbtcpfcn02; break;
        case vantorctl::Table::Holding: read = mbtcpfcn03; break;
        case vantorctl::Table::Input: read = mbtcpfcn04; break;
        }
        if (!read(connection_, device_.unit, run.start, run.count, answer, &length)) {
            fail(result, what);
            return false;
        }
        // The call can succeed and still bring an exception answer from the device. It has to be
        // recognized before the data is unpacked, or its bytes would pass for values.
        if (const auto code = vantorctl::exceptionCode(answer, length)) {
            result.kind = "exception";
            result.reason = what + ": " + vantorctl::exceptionText(*code);
            return false;
        }
        if (run.bit)
            for (bool bit : vantorctl::answerBits(answer, length, run.count))
                bits.push_back(bit ? 1 : 0);
        else
            registers = vantorctl::answerRegisters(answer, length, run.count);
        // The slots index up to run.count, so a shorter answer must stop here; otherwise the loop
        // below would read past the end.
        if (static_cast<int>(run.bit ? bits.size() : registers.size()) < run.count) {
            result.kind = "unexpected_answer";
            result.reason = what + ": the answer held fewer values than asked";
            return false;
        }
    } else {
        // The families' calls take element numbers as the family writes
        // them; type 41 counts its elements, two registers each.
        const auto family = device_.family;
        // The plan counts from 0, the call wants the family's notation: start 15 of type 32
        // becomes 17, start 4 of type 41 becomes 202.
        const long long number = elementNumberAt(family, run.type, run.start);
        // Six registers of type 41 are asked for as three elements, while the buffer keeps room
        // for all six registers.
        const int count = run.type == 41 && family == DeviceFamily::Vorn ? run.count / 2 : run.count;
        void* buffer = nullptr;
        if (run.bit) {
            bits.assign(static_cast<std::size_t>(run.count), 0);
            buffer = bits.data();
        } else {
            registers.assign(static_cast<std::size_t>(run.count), 0);
            buffer = registers.data();
        }
        const int done = family == DeviceFamily::Vorn
                             ? Vorn_Read_Soft_Elem(run.type, static_cast<int>(number), count, buffer, connection_)
                             : Zelt_Read_Soft_Elem(run.type, static_cast<int>(number), count, buffer, connection_);
        if (!done) {
            fail(result, what);
            return false;
        }
    }
    // slot.at is the offset within the run. A 32-bit tag at 3 takes registers 3 and 4.
    for (const TagSlot& slot : run.tags) {
        const Tag& tag = device_.tags[slot.tag];
        if (run.bit)
            result.values[slot.tag] = bitValue(tag, bits[static_cast<std::size_t>(slot.at)] != 0);
        else
            result.values[slot.tag] =
                registerValue(tag, std::vector<std::uint16_t>(registers.begin() + slot.at,
                                                              registers.begin() + slot.at + registersOf(tag.type)));
    }
    return true;
}

// Takes its values from the local copy that the worker keeps up to date, so apart from the check
// below it sends no request.
bool DevicePoller::readWorker(PollResult& result)
{
    const auto& layout = vantorctl::imageLayout(device_.worker.mode);
    std::vector<std::uint8_t> main(static_cast<std::size_t>(vantorctl::imageBytes(layout.axes)));
    std::vector<std::uint8_t> y(static_cast<std::size_t>(vantorctl::imageBytes(layout.y)));
    // The worker's link is its own: a device whose tags all come from the
    // image would otherwise never notice that the controller went away.
    if (plan_.requests() == 0) {
        // One register is read for the sake of the answer; its value is not used. A failure marks
        // the poll as failed although the image could still be copied.
        unsigned char answer[kAnswerRoom] = {};
        int length = 0;
        ++result.requests;
        if (!mbtcpfcn03(connection_, device_.unit, layout.y.front().address, 1, answer, &length)) {
            fail(result, "read the controller");
            return false;
        }
    }
    // A copy shorter than the buffer counts as failure, as the rest would read as zeros. The
    // second copy is skipped when the first fails, so the last error belongs to the copy that
    // failed.
    if (CopyPlcDataFromLocalBuf(connection_, 0, main.data(), static_cast<int>(main.size())) !=
            static_cast<int>(main.size()) ||
        CopyPlcDataFromLocalBuf(connection_, 1, y.data(), static_cast<int>(y.size())) != static_cast<int>(y.size())) {
        fail(result, "copy the worker's image");
        return false;
    }
    for (int axis = 0; axis < device_.worker.axes; ++axis)
        result.axes.push_back(vantorctl::axisPosition(main, layout.axes, axis));
    // Walks all tags instead of the plan and fills the slots that the worker serves, leaving the
    // others as the reads set them.
    for (std::size_t t = 0; t < device_.tags.size(); ++t) {
        const Tag& tag = device_.tags[t];
        if (!servedByWorker(device_, tag))
            continue;
        std::vector<std::uint16_t> registers;
        // A register that the image does not hold reads as 0, so the tag still gets the full
        // number of words.
        for (int r = 0; r < registersOf(tag.type); ++r)
            registers.push_back(vantorctl::registerAt(main, y, layout, tag.element.address + r).value_or(0));
        result.values[t] = registerValue(tag, registers);
    }
    return true;
}

// Does not check whether the tag is writable; the caller has to. value must hold as many registers
// as the tag's type takes, since the words are indexed without a test.
WriteResult DevicePoller::write(int index, const Write& value)
{
    const Tag& tag = device_.tags[static_cast<std::size_t>(index)];
    WriteResult result;
    const int registers = registersOf(tag.type);
    // Copies, because the calls below take pointers to data that may be changed, and value is
    // const.
    std::vector<std::uint16_t> words = value.registers;
    std::uint8_t bit = value.bit ? 1 : 0;
    if (servedByWorker(device_, tag)) {
        // ok then means that the worker accepted the value, not that the controller has it.
        result.queued = true;
        result.ok = registers == 1
                        ? SetWord(connection_, tag.element.address, words[0]) != 0
                        : SetDoubleWord(connection_, tag.element.address,
                                        static_cast<int>(static_cast<std::uint32_t>(words[1]) << 16 | words[0])) != 0;
    } else if (device_.family == DeviceFamily::Modbus) {
        unsigned char answer[kAnswerRoom] = {};
        int length = 0;
        const int address = tag.element.address;
        // Function 05 writes one coil, 06 one register and 16 several. A 32-bit value goes out in
        // a single request, so its halves are not sent apart.
        if (tag.element.bit)
            result.ok = mbtcpfcn05(connection_, device_.unit, address, 1, bit, answer, &length) != 0;
        else if (registers == 1)
            result.ok = mbtcpfcn06(connection_, device_.unit, address, 1, words[0], answer, &length) != 0;
        else
            result.ok = mbtcpfcn16(connection_, device_.unit, address, registers, words.data(), answer, &length) != 0;
        // As with reads, a completed call can carry an exception. It returns at once with its own
        // text, as the library's last error does not describe it.
        if (result.ok)
            if (const auto code = vantorctl::exceptionCode(answer, length)) {
                result.ok = false;
                result.reason = "the device answered " + vantorctl::exceptionText(*code);
                return result;
            }
    } else {
        const Element& element = tag.element;
        // Vorn type 41 counts elements of two registers; the others count
        // bits or registers.
        const int count =
            element.bit ? 1 : (device_.family == DeviceFamily::Vorn && element.type == 41 ? 1 : registers);
        // A bit is passed as one byte, registers as 16-bit words, matching the buffers that
        // readRun() gives to the read calls.
        void* buffer = element.bit ? static_cast<void*>(&bit) : static_cast<void*>(words.data());
        // The number in the family's own notation, not the wire address that the Modbus branch
        // uses.
        const int number = static_cast<int>(element.number);
        result.ok = (device_.family == DeviceFamily::Vorn
                         ? Vorn_Write_Soft_Elem(element.type, number, count, buffer, connection_)
                         : Zelt_Write_Soft_Elem(element.type, number, count, buffer, connection_)) != 0;
    }
    // Fetched last, but with no library call since the failed one.
    if (!result.ok && result.reason.empty())
        result.reason = lastReason();
    return result;
}

} // namespace gateway
