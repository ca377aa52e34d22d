/*
 * Turns one complete request frame into one answer frame, reading or changing the banks on the
 * way. frameSize finds where a frame ends in the received bytes, and answer relies on that size
 * when it picks a handler by unit id and function code. The handlers finish their checks before
 * they touch memory, so a refused request gets an error answer and changes nothing. Apart from the
 * echoes, answers start in beginAnswer with a blank length field that sealLength fills in last.
 * The ReadList outlives a request: 0x60 replaces it, and 0x61 and 0x62 take the values they answer
 * with from it.
 */
#include "sim/frames.h"

#include "sim/memory.h"

#include <optional>

namespace plcsim {
namespace frames {
namespace {

// Quantity limits of the Modbus application protocol.
constexpr std::uint16_t kMaxReadBits = 2000;
// 125 registers make 250 data bytes, which still fits the one-byte count in the answer; the 2000
// bits above come to 250 bytes as well.
constexpr std::uint16_t kMaxReadRegisters = 125;
constexpr std::uint16_t kMaxWriteBits = 1968;
constexpr std::uint16_t kMaxWriteRegisters = 123;

constexpr std::uint16_t kCoilOn = 0xFF00;
constexpr std::uint16_t kCoilOff = 0x0000;

// Bytes of a private request before its address lists: function, tag, B, R.
constexpr std::size_t kPrivateListStart = 7;

void appendU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// An answer starts with the request's transaction id, protocol id and unit id;
// its length field is written by sealLength once the answer is complete.
void beginAnswer(const std::uint8_t* frame, std::uint8_t function, std::vector<std::uint8_t>& out)
{
    // assign drops whatever an earlier answer left in out, so the buffer can be reused; frame must
    // not point into out. The two zeros hold bytes 4 and 5 until sealLength overwrites them.
    out.assign(frame, frame + 4);
    out.push_back(0);
    out.push_back(0);
    out.push_back(frame[6]);
    out.push_back(function);
}

bool rangeFits(std::uint16_t start, std::uint16_t quantity)
{
    // The sum is taken in size_t and so can't wrap at 16 bits: start 65535 with quantity 1 gives
    // 65536 and fits, with quantity 2 it gives 65537 and doesn't.
    return static_cast<std::size_t>(start) + quantity <= kAddressCount;
}

// Appends `byteCount` bytes holding `count` bits, the first bit in the least
// significant bit of the first byte.
template <typename BitAt>
void appendPackedBits(std::vector<std::uint8_t>& out, std::size_t count, std::size_t byteCount, BitAt bitAt)
{
    const std::size_t first = out.size();
    // The new bytes start as zero because the loop only sets bits; unused high bits of the last
    // byte, and any byte beyond the bits, stay 0. byteCount must cover count bits.
    out.resize(first + byteCount, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (bitAt(i)) {
            // Bit 10 lands in the second byte (10 / 8 = 1) under mask 4 (10 % 8 = 2).
            out[first + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
    }
}

// Appends `count` registers, high byte first; sized once, as the worker's
// lists run to hundreds of registers per answer.
template <typename ValueAt>
void appendRegisters(std::vector<std::uint8_t>& out, std::size_t count, ValueAt valueAt)
{
    const std::size_t first = out.size();
    out.resize(first + 2 * count);
    // Taken after the resize, which may move the buffer and would leave an earlier pointer
    // dangling.
    std::uint8_t* at = out.data() + first;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t value = valueAt(i);
        *at++ = static_cast<std::uint8_t>(value >> 8);
        *at++ = static_cast<std::uint8_t>(value & 0xFF);
    }
}

// The request's data after the function code.
struct Pdu {
    const std::uint8_t* data; // data[0] is the function code
    std::size_t size;
    // Makes no bounds check: the caller must have made sure that size is at least offset + 2.
    std::uint16_t u16(std::size_t offset) const { return readU16(data + offset); }
};

// A range that passed checkRead: quantity is at least 1 and start + quantity at most 65536, so the
// readers index a bank without further checks.
struct ReadRange {
    std::uint16_t start;
    std::uint16_t quantity;
};

// The checks every read code makes of its request, in the protocol's order;
// on a failed one the exception answer is in out and the range is empty.
std::optional<ReadRange> checkRead(const std::uint8_t* frame, const Pdu& pdu, std::uint16_t maxQuantity,
                                   std::vector<std::uint8_t>& out)
{
    // Function code, start and quantity take 1 + 2 + 2 bytes. This has to come before the u16
    // calls, which would otherwise read past a short request.
    if (pdu.size != 5) {
        errorAnswer(frame, kIllegalDataValue, out);
        return std::nullopt;
    }
    const ReadRange range{pdu.u16(1), pdu.u16(3)};
    // Quantity is judged before the range, so start 65535 with quantity 0 is a value error, while
    // start 65530 with quantity 10 reaches 65540 and is an address error.
    if (range.quantity < 1 || range.quantity > maxQuantity) {
        errorAnswer(frame, kIllegalDataValue, out);
        return std::nullopt;
    }
    if (!rangeFits(range.start, range.quantity)) {
        errorAnswer(frame, kIllegalDataAddress, out);
        return std::nullopt;
    }
    return range;
}

void readBits(const std::uint8_t* frame, const Pdu& pdu, const std::array<std::uint8_t, kAddressCount>& bank,
              std::vector<std::uint8_t>& out)
{
    const auto range = checkRead(frame, pdu, kMaxReadBits, out);
    if (!range) {
        return;
    }
    const std::uint16_t start = range->start;
    const std::uint16_t quantity = range->quantity;
    // Rounds up to whole bytes: 8 bits take 1 byte, 9 bits take 2.
    const std::size_t byteCount = (quantity + 7u) / 8u;
    beginAnswer(frame, pdu.data[0], out);
    out.push_back(static_cast<std::uint8_t>(byteCount));
    appendPackedBits(out, quantity, byteCount, [&](std::size_t i) { return bank[start + i] != 0; });
    sealLength(out);
}

void readRegisters(const std::uint8_t* frame, const Pdu& pdu, const std::array<std::uint16_t, kAddressCount>& bank,
                   std::vector<std::uint8_t>& out)
{
    const auto range = checkRead(frame, pdu, kMaxReadRegisters, out);
    if (!range) {
        return;
    }
    const std::uint16_t start = range->start;
    const std::uint16_t quantity = range->quantity;
    beginAnswer(frame, pdu.data[0], out);
    out.push_back(static_cast<std::uint8_t>(2 * quantity));
    appendRegisters(out, quantity, [&](std::size_t i) { return bank[start + i]; });
    sealLength(out);
}

// Codes 5 and 6 answer with a copy of the request.
void echo(const std::uint8_t* frame, std::size_t size, std::vector<std::uint8_t>& out)
{
    // The request's length field is copied along and already fits a copy of the same size, so
    // sealLength isn't needed.
    out.assign(frame, frame + size);
}

void writeSingleCoil(const std::uint8_t* frame, std::size_t size, const Pdu& pdu, Banks& banks,
                     std::vector<std::uint8_t>& out)
{
    if (pdu.size != 5) {
        return errorAnswer(frame, kIllegalDataValue, out);
    }
    const std::uint16_t value = pdu.u16(3);
    // Only these two values are accepted; any other one is refused and the coil keeps its state.
    if (value != kCoilOn && value != kCoilOff) {
        return errorAnswer(frame, kIllegalDataValue, out);
    }
    // Any 16-bit address is a valid index, as a bank has 65536 entries, so there is no address
    // check here or in writeSingleRegister.
    banks.coils[pdu.u16(1)] = value == kCoilOn ? 1 : 0;
    echo(frame, size, out);
}

void writeSingleRegister(const std::uint8_t* frame, std::size_t size, const Pdu& pdu, Banks& banks,
                         std::vector<std::uint8_t>& out)
{
    if (pdu.size != 5) {
        return errorAnswer(frame, kIllegalDataValue, out);
    }
    banks.holding[pdu.u16(1)] = pdu.u16(3);
    echo(frame, size, out);
}

// Codes 15 and 16 answer with the start address and quantity.
void answerWriteMultiple(const std::uint8_t* frame, const Pdu& pdu, std::vector<std::uint8_t>& out)
{
    beginAnswer(frame, pdu.data[0], out);
    // Copies the start and quantity straight from the request, still big-endian. The answer is 12
    // bytes long, with a length field of 6.
    out.insert(out.end(), pdu.data + 1, pdu.data + 5);
    sealLength(out);
}

void writeMultipleCoils(const std::uint8_t* frame, const Pdu& pdu, Banks& banks, std::vector<std::uint8_t>& out)
{
    // The byte count sits at offset 5, so a shorter request must be turned away before that byte
    // is read.
    if (pdu.size < 6) {
        return errorAnswer(frame, kIllegalDataValue, out);
    }
    const std::uint16_t start = pdu.u16(1);
    const std::uint16_t quantity = pdu.u16(3);
    const std::size_t byteCount = pdu.data[5];
    // The quantity, the stated byte count and the real size must all agree: 10 coils need
    // byteCount 2 and a pdu.size of 8. This keeps the loop below inside the request.
    if (quantity < 1 || quantity > kMaxWriteBits || byteCount != (quantity + 7u) / 8u || pdu.size != 6 + byteCount) {
        return errorAnswer(frame, kIllegalDataValue, out);
    }
    if (!rangeFits(start, quantity)) {
        return errorAnswer(frame, kIllegalDataAddress, out);
    }
    const std::uint8_t* values = pdu.data + 6;
    for (std::size_t i = 0; i < quantity; ++i) {
        // Unpacks in the order appendPackedBits packs, lowest bit first, and stores plain 0 or 1
        // as the coil bank expects.
        banks.coils[start + i] = (values[i / 8] >> (i % 8)) & 1u;
    }
    answerWriteMultiple(frame, pdu, out);
}

void writeMultipleRegisters(const std::uint8_t* frame, const Pdu& pdu, Banks& banks, std::vector<std::uint8_t>& out)
{
    if (pdu.size < 6) {
        return errorAnswer(frame, kIllegalDataValue, out);
    }
    const std::uint16_t start = pdu.u16(1);
    const std::uint16_t quantity = pdu.u16(3);
    const std::size_t byteCount = pdu.data[5];
    // Three registers need byteCount 6 and a pdu.size of 12. At the limit of 123 the count is 246,
    // so it still fits its single byte.
    if (quantity < 1 || quantity > kMaxWriteRegisters || byteCount != 2u * quantity || pdu.size != 6 + byteCount) {
        return errorAnswer(frame, kIllegalDataValue, out);
    }
    if (!rangeFits(start, quantity)) {
        return errorAnswer(frame, kIllegalDataAddress, out);
    }
    for (std::size_t i = 0; i < quantity; ++i) {
        banks.holding[start + i] = pdu.u16(6 + 2 * i);
    }
    answerWriteMultiple(frame, pdu, out);
}

// The values of a stored read list, as the answers to 0x60 and 0x61 carry
// them: B / 8 + 1 bytes of coil bits when there are bits (so 8 bits take two
// bytes), then the holding registers.
void appendListBits(const ReadList& list, const Banks& banks, std::vector<std::uint8_t>& out)
{
    if (list.bits.empty()) {
        return;
    }
    // Stored addresses are 16-bit and therefore always inside the bank, so a list needs no address
    // check when it is defined or read.
    appendPackedBits(out, list.bits.size(), list.bits.size() / 8 + 1,
                     [&](std::size_t i) { return banks.coils[list.bits[i]] != 0; });
}

void appendListRegisters(const ReadList& list, const Banks& banks, std::vector<std::uint8_t>& out)
{
    appendRegisters(out, list.registers.size(), [&](std::size_t i) { return banks.holding[list.registers[i]]; });
}

void answerListValues(const std::uint8_t* frame, const Pdu& pdu, const ReadList& list, const Banks& banks,
                      std::vector<std::uint8_t>& out)
{
    beginAnswer(frame, pdu.data[0], out);
    // The tag comes from the request being answered and isn't stored with the list, so a 0x61 gets
    // its own tag back. Callers have checked that the request holds at least 3 bytes. With 3 bits
    // and 2 registers the answer is 8 + 6 + 1 + 4 = 19 bytes.
    appendU16(out, pdu.u16(1)); // tag
    appendU16(out, static_cast<std::uint16_t>(list.bits.size()));
    appendU16(out, static_cast<std::uint16_t>(list.registers.size()));
    appendListBits(list, banks, out);
    appendListRegisters(list, banks, out);
    sealLength(out);
}

// B and R of a 0x60 or 0x62 request, or false when it is too short to hold them
// or lists more addresses than the simulator takes.
bool listCounts(const Pdu& pdu, std::size_t& bitCount, std::size_t& registerCount)
{
    if (pdu.size < kPrivateListStart) {
        return false;
    }
    bitCount = pdu.u16(3);
    registerCount = pdu.u16(5);
    // The counts are added as size_t, so two large 16-bit counts can't wrap below the limit. Both
    // outputs are already written when this returns false; callers must not use them then.
    return bitCount + registerCount <= kMaxPrivateAddresses;
}

void defineList(const std::uint8_t* frame, const Pdu& pdu, const Banks& banks, ReadList& list,
                std::vector<std::uint8_t>& out)
{
    std::size_t bitCount = 0;
    std::size_t registerCount = 0;
    // With B = 3 and R = 2 the request must be 7 + 2 * 5 = 17 bytes. B = R = 0 with 7 bytes is
    // accepted too and defines an empty list.
    if (!listCounts(pdu, bitCount, registerCount) || pdu.size != kPrivateListStart + 2 * (bitCount + registerCount)) {
        return errorAnswer(frame, kPrivateMalformed, out);
    }
    // Reached only after the checks, so a malformed definition leaves the previous list in force.
    // A valid one replaces it whole; resize also drops entries of a longer old list.
    list.defined = true;
    list.bits.resize(bitCount);
    list.registers.resize(registerCount);
    std::size_t offset = kPrivateListStart;
    for (auto& address : list.bits) {
        address = pdu.u16(offset);
        offset += 2;
    }
    for (auto& address : list.registers) {
        address = pdu.u16(offset);
        offset += 2;
    }
    answerListValues(frame, pdu, list, banks, out);
}

void readList(const std::uint8_t* frame, const Pdu& pdu, const Banks& banks, const ReadList& list,
              std::vector<std::uint8_t>& out)
{
    if (pdu.size != 3) {
        return errorAnswer(frame, kPrivateMalformed, out);
    }
    // An empty list that was defined is answered with zero counts; only a connection that never
    // defined one gets this error.
    if (!list.defined) {
        return errorAnswer(frame, kPrivateNoList, out);
    }
    answerListValues(frame, pdu, list, banks, out);
}

void writeList(const std::uint8_t* frame, const Pdu& pdu, Banks& banks, const ReadList& list,
               std::vector<std::uint8_t>& out)
{
    std::size_t bitCount = 0;
    std::size_t wordCount = 0;
    if (!listCounts(pdu, bitCount, wordCount)) {
        return errorAnswer(frame, kPrivateMalformed, out);
    }
    // The four parts follow one another: bit addresses, word addresses, packed bit values, word
    // values. For 10 bits and 2 words they start at 7, 27, 31 and 33, and the request must end at
    // 37.
    const std::size_t bitAddresses = kPrivateListStart;
    const std::size_t wordAddresses = bitAddresses + 2 * bitCount;
    const std::size_t bitValues = wordAddresses + 2 * wordCount;
    const std::size_t wordValues = bitValues + (bitCount + 7) / 8;
    // An exact match is required before the first write, which keeps the offsets in both loops
    // within the request.
    if (pdu.size != wordValues + 2 * wordCount) {
        return errorAnswer(frame, kPrivateMalformed, out);
    }
    for (std::size_t i = 0; i < bitCount; ++i) {
        const std::uint8_t bit = (pdu.data[bitValues + i / 8] >> (i % 8)) & 1u;
        // Writes go in request order, so when an address is listed twice the later value stays.
        // The addresses come from this request, not from the stored list.
        banks.coils[pdu.u16(bitAddresses + 2 * i)] = bit;
    }
    for (std::size_t i = 0; i < wordCount; ++i) {
        banks.holding[pdu.u16(wordAddresses + 2 * i)] = pdu.u16(wordValues + 2 * i);
    }

    const std::uint16_t tag = pdu.u16(1);
    beginAnswer(frame, pdu.data[0], out);
    appendU16(out, tag);
    // The tag decides only the shape of the answer; the writes above are done either way.
    if (tag == kMotionTag) {
        out.push_back(0); // status: done
    } else {
        // The background worker refreshes its image from every write answer.
        appendU16(out, static_cast<std::uint16_t>(list.bits.size()));
        appendU16(out, static_cast<std::uint16_t>(list.registers.size()));
        out.push_back(0);
        // Read after the writes, so a listed register that this request changed is answered with
        // its new value. Without a defined list both counts are 0 and no registers follow.
        appendListRegisters(list, banks, out);
    }
    sealLength(out);
}

void answerPrivate(const std::uint8_t* frame, const Pdu& pdu, Banks& banks, ReadList& list,
                   std::vector<std::uint8_t>& out)
{
    switch (pdu.data[0]) {
    case kDefineList: return defineList(frame, pdu, banks, list, out);
    case kReadList: return readList(frame, pdu, banks, list, out);
    // isPrivate lets through only 0x60 to 0x62, so what is left here is kWriteList.
    default: return writeList(frame, pdu, banks, list, out);
    }
}

} // namespace

std::ptrdiff_t frameSize(const std::uint8_t* data, std::size_t size)
{
    // Tested as soon as 4 bytes are there, so a peer speaking something else is recognised without
    // waiting for a full header.
    if (size >= 4 && readU16(data + 2) != 0) {
        return kNotAFrame;
    }
    if (size < 6) {
        return 0;
    }
    const std::size_t lengthField = readU16(data + 4);
    // The length field counts the unit id and the function code, so a value below 2 leaves no room
    // for a function code.
    if (lengthField < 2) {
        return kNotAFrame;
    }
    // Unit id and function code must have arrived before isPrivate can tell which length limit
    // applies.
    if (size < kMinFrameSize) {
        return 0;
    }
    if (!isPrivate(data[6], data[7]) && lengthField > kMaxStandardLengthField) {
        return kNotAFrame;
    }
    const std::size_t total = 6 + lengthField;
    // Bytes after the frame are ignored and remain for the caller: with length field 6 and 20
    // bytes received, the result is 12.
    return size >= total ? static_cast<std::ptrdiff_t>(total) : 0;
}

void answer(const std::uint8_t* frame, std::size_t size, Banks& banks, ReadList& list, std::vector<std::uint8_t>& out)
{
    // size must come from frameSize, which never reports less than 8; otherwise the subtraction
    // could wrap and data[0] would lie outside the frame.
    const Pdu pdu{frame + kHeaderSize, size - kHeaderSize};
    const std::uint8_t unit = frame[6];
    const std::uint8_t function = pdu.data[0];
    // Tested before the switch, so codes 0x60 to 0x62 for any other unit id fall to the default
    // and are answered as an illegal function.
    if (isPrivate(unit, function)) {
        return answerPrivate(frame, pdu, banks, list, out);
    }
    switch (function) {
    case 1: return readBits(frame, pdu, banks.coils, out);
    case 2: return readBits(frame, pdu, banks.discreteInputs, out);
    case 3: return readRegisters(frame, pdu, banks.holding, out);
    case 4: return readRegisters(frame, pdu, banks.input, out);
    case 5: return writeSingleCoil(frame, size, pdu, banks, out);
    case 6: return writeSingleRegister(frame, size, pdu, banks, out);
    case 15: return writeMultipleCoils(frame, pdu, banks, out);
    case 16: return writeMultipleRegisters(frame, pdu, banks, out);
    default: return errorAnswer(frame, kIllegalFunction, out);
    }
}

void errorAnswer(const std::uint8_t* frame, std::uint8_t code, std::vector<std::uint8_t>& out)
{
    beginAnswer(frame, static_cast<std::uint8_t>(frame[7] | 0x80), out);
    out.push_back(code);
    sealLength(out);
}

void sealLength(std::vector<std::uint8_t>& out)
{
    // The field counts what follows it, from the unit id on: a 9-byte error answer gets 3. out
    // must already hold the 6 bytes up to there.
    const std::size_t length = out.size() - 6;
    out[4] = static_cast<std::uint8_t>(length >> 8);
    out[5] = static_cast<std::uint8_t>(length & 0xFF);
}

} // namespace frames
} // namespace plcsim
