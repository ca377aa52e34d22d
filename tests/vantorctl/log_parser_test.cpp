// Reading Api.log: entries, their time and thread, the English lines of the
// known texts, and the frame dumps decoded.
#include "log_parser.h"
#include "modbus_frames.h"
#include "vantor/platform/programs/system_error_text.h"

#include <gtest/gtest.h>

namespace {

using namespace vantorctl;

// One entry as the library writes it: CR LF, timestamp, CR LF, text, CR LF.
std::string entry(const std::string& stamp, const std::string& text)
{
    // Each line feed of a text becomes CR LF, so "\n write Fail" lands in the log as an empty line
    // followed by " write Fail".
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // With the text's own CR LF and the next entry's leading one, joined entries are separated by
    // an empty line.
    return "\r\n" + stamp + "\r\n" + crlf + "\r\n";
}

// " (the system's words for code)": the log is explained on the system that
// reads it, in that system's words for its error codes.
std::string words(int code)
{
    std::string text;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so only
    // compile in functions returning void.
    EXPECT_TRUE(vantor::platform::programs::systemErrorText(code, text)) << code;
    return " (" + text + ")";
}

// Each text is wrapped in a timestamp and goes through the whole of parseLog, so the cases also
// show that a text starting with a line feed stays one entry.
TEST(LogParser, KnownTextsGetEnglishLines)
{
    struct Case {
        const char* text;
        const char* english; // "" for a text the libraries do not write
    };
    // Case holds bare char pointers, so the composed sentences need named strings that outlive the
    // table; c_str() of a temporary would dangle.
    const std::string reset = "connection closed (system error before: 104" + words(104) + ")";
    // The connect text gives its error in hexadecimal: 6F is 6 * 16 + 15 = 111. The close text
    // gives it in decimal, so 104 stays 104.
    const std::string refused = "connect failed: system error 111" + words(111);
    const std::string workerReceive = "worker: receiving failed: system error 11" + words(11);
    // The last three cases must get no English line: an unknown text, a known beginning with no
    // number after it, and a known text with more words behind it. A text has to match to its end.
    const Case cases[] = {
        {"mbtcpClose = 0", "connection closed (system error before: 0)"},
        {"mbtcpClose = 104", reset.c_str()},
        {"Connect Failed, GetLastError = 6F", refused.c_str()},
        {"\n write Fail", "the exchange failed"},
        {"\n nRet<sock[nport].wReadLeg Err", "the answer was shorter than expected"},
        {"InitSocket Failed", "the socket could not be created or set up"},
        {"连接数超限，连接好不能超过大于等于255", "connection number too large: it must be below 255"},
        {"!mbtcpOpen退出", "gave up: the automatic connect failed"},
        {"发送失败", "sending failed"},
        {"数据校验失败", "the answer failed its check"},
        {"接收数据返回值为:-1", "receiving failed: system error -1"},
        {"第3次写失败", "worker: write attempt 3 failed"},
        {"写命令丢弃", "worker: write request dropped after its last attempt"},
        {"\n write 12", "worker: write request done, 12 ms after the last coil write"},
        {"revc error = 11", workerReceive.c_str()},
        {"hello from the host", ""},
        {"mbtcpClose = x", ""},
        {"mbtcpClose = 1 and more", ""},
    };
    for (const Case& c : cases) {
        const std::vector<LogEntry> entries = parseLog(entry("2024-3-7 9:5:2:345:678", c.text));
        // ASSERT, since the next line indexes the first entry.
        ASSERT_EQ(entries.size(), 1u) << c.text;
        EXPECT_EQ(entries[0].english, c.english) << c.text;
    }
}

TEST(LogParser, TimestampsAndTheirOddities)
{
    struct Case {
        const char* line;
        const char* time; // nullptr: not a timestamp line
        long long counter;
    };
    // The counter is the fourth field times 1000 plus the fifth: 345 and 678 give 345678, while 12
    // and 3 give 12003, not 123. Each field has its own sign, so -345 and -678 give -345678. A
    // missing fifth field or a trailing space means the line is no timestamp.
    const Case cases[] = {
        {"2024-3-7 9:5:2:345:678", "2024-03-07 09:05:02", 345678},
        {"2024-12-31 23:59:59:-345:-678", "2024-12-31 23:59:59", -345678},
        {"0-0-0 -1:-1:-1:12:3", "(no local time)", 12003},
        {"2024-3-7 9:5:2:345", nullptr, 0},
        {"2024-3-7 9:5:2:345:678 ", nullptr, 0},
        {"mbtcpClose = 0", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        const std::optional<Timestamp> stamp = parseTimestamp(c.line);
        ASSERT_EQ(stamp.has_value(), c.time != nullptr) << c.line;
        // A refused line has a null time in its case, so there is nothing to compare.
        if (stamp) {
            EXPECT_EQ(stamp->time, c.time);
            EXPECT_EQ(stamp->counter, c.counter);
        }
    }
}

// The receive-failure trace as the exchange writes it: two entries before the
// thread entry, the request dumped twice, the answer's caption alone.
TEST(LogParser, ErrorTraceGetsItsThreadAndDecodedFrames)
{
    const std::string log =
        entry("2024-6-1 12:0:1:1:1", "发送数据为:0-7-0-0-0-6-1-3-0-64-0-2-") +
        entry("2024-6-1 12:0:1:1:2", "接收数据返回值为:104") + entry("2024-6-1 12:0:1:1:3", "当前线程号为4242") +
        entry("2024-6-1 12:0:1:1:4", "数据校验失败") +
        entry("2024-6-1 12:0:1:1:5", "发送数据为:0-7-0-0-0-6-1-3-0-64-0-2-") +
        entry("2024-6-1 12:0:1:1:6", "接收数据为:") + entry("2024-6-1 12:0:1:1:7", "mbtcpClose = 104") +
        entry("2024-6-1 12:0:1:1:8", "\n write Fail");
    const std::vector<LogEntry> entries = parseLog(log);
    ASSERT_EQ(entries.size(), 8u);
    // The thread number stands only in the third entry, yet it holds for the two before it and for
    // the rest of the trace up to the received caption. The close and write-failure entries that
    // follow carry no thread.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(entries[i].thread, 4242) << "entry " << i;
    EXPECT_EQ(entries[6].thread, std::nullopt);
    EXPECT_EQ(entries[7].thread, std::nullopt);
    // The line feed that opens the text is dropped from the original, but the space after it is
    // kept.
    EXPECT_EQ(entries[7].original, " write Fail");

    ASSERT_TRUE(entries[0].frame);
    // The dump is hexadecimal: 0-7 is the transaction, 3 the function, 0-64 the address 100 and
    // 0-2 the count.
    const FrameSummary& sent = *entries[0].frame;
    EXPECT_TRUE(sent.complete);
    EXPECT_EQ(sent.transaction, 7);
    EXPECT_EQ(sent.function, 3);
    EXPECT_EQ(sent.address, 100);
    EXPECT_EQ(sent.count, 2);
    EXPECT_EQ(entries[0].english, "sent: fc 3 read holding registers (tid 7, unit 1), address 100, count 2");
    EXPECT_EQ(entries[5].english, "received: nothing");
    EXPECT_EQ(entries[0].time, "2024-06-01 12:00:01");
}

TEST(LogParser, ReceivedDumpsTakeAddressFromTheRequestBefore)
{
    // A Modbus read answer carries neither address nor count, so both come from the request: a is
    // address 10, then count 3. The answer's data byte 5 is binary 101, read from the low bit up
    // as 1 0 1; the count keeps the byte's other five bits out of the values.
    const std::string log = entry("2024-6-1 1:2:3:4:5", "发送数据为:0-1-0-0-0-6-ff-1-0-a-0-3-") +
                            entry("2024-6-1 1:2:3:4:6", "接收数据为:0-1-0-0-0-4-ff-1-1-5-");
    const std::vector<LogEntry> entries = parseLog(log);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[1].frame);
    EXPECT_EQ(entries[1].frame->address, 10);
    EXPECT_EQ(entries[1].frame->values, (std::vector<long>{1, 0, 1}));
    EXPECT_EQ(entries[1].english, "received: fc 1 read coils (tid 1, unit 255), address 10, 3 values 1 0 1");
}

TEST(LogParser, EntriesWithoutTimestampOrTextAndLineFeedsInside)
{
    // After a restart beyond the size bound a file may begin with a text line.
    const std::string log = "mbtcpClose = 0\r\n" + entry("2024-1-1 0:0:0:0:0", "first\nsecond") +
                            entry("2024-1-1 0:0:0:0:1", "") + "\r\n2024-1-1 0:0:0:0:2\r\n";
    const std::vector<LogEntry> entries = parseLog(log);
    // The four are the text without a timestamp, the text of two lines, the entry with an empty
    // text line, and the timestamp that ends the log.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].time, "");
    EXPECT_EQ(entries[0].english, "connection closed (system error before: 0)");
    EXPECT_EQ(entries[1].original, "first\nsecond");
    EXPECT_EQ(entries[2].original, "");
    EXPECT_EQ(entries[3].original, "");
    // Counter 2 shows that the final timestamp opened its own entry and was not taken as the text
    // of the empty one before it.
    EXPECT_EQ(entries[3].counter, 2);
}

TEST(LogParser, LastEntryStartKeepsAnEntryWaitingForItsText)
{
    const std::string first = entry("2024-1-1 0:0:0:0:0", "mbtcpClose = 0");
    const std::string second = "\r\n2024-1-1 0:0:0:0:1\r\n";
    // The result is a byte offset, and an entry starts at the CR LF before its timestamp. The
    // second entry counts although its text has not arrived, so reading again from there finds its
    // timestamp too.
    EXPECT_EQ(lastEntryStart(first + second), first.size());
    EXPECT_EQ(lastEntryStart(first), 0u);
    EXPECT_EQ(lastEntryStart(""), 0u);
    // An unfinished line belongs to the last entry.
    EXPECT_EQ(lastEntryStart(first + "\r\n2024-1-1 0:0"), 0u);
}

TEST(Frames, Summaries)
{
    struct Case {
        Bytes frame;
        Direction direction;
        const char* text;
        bool complete;
    };
    // Seven header bytes (transaction, protocol, length, unit) precede the function code. In the
    // cut fc 16 request the length 11 promises 6 + 11 = 17 bytes but 14 are there; the lone 0x04
    // is half a register and gives no value, hence the two spaces after "values". 0x83 is function
    // 3 with the high bit set, which marks an exception. In the fc 96 list the counts 1 and 2
    // split the addresses into bit 5 and registers 7 and 9.
    const Case cases[] = {
        {{0, 2, 0, 0, 0, 6, 1, 5, 0, 10, 0xFF, 0},
         Direction::Request,
         "fc 5 write single coil (tid 2, unit 1), address 10, value on",
         true},
        {{0, 3, 0, 0, 0, 6, 1, 6, 0, 10, 0xFF, 0xFF},
         Direction::Request,
         "fc 6 write single register (tid 3, unit 1), address 10, value 65535",
         true},
        {{0, 4, 0, 0, 0, 8, 1, 15, 0, 0, 0, 3, 1, 5},
         Direction::Request,
         "fc 15 write multiple coils (tid 4, unit 1), address 0, count 3, values 1 0 1",
         true},
        {{0, 5, 0, 0, 0, 11, 1, 16, 0, 100, 0, 2, 4, 0x04, 0xD2, 0xFF, 0xFE},
         Direction::Request,
         "fc 16 write multiple registers (tid 5, unit 1), address 100, count 2, values 1234 65534",
         true},
        {{0, 5, 0, 0, 0, 11, 1, 16, 0, 100, 0, 2, 4, 0x04},
         Direction::Request,
         "fc 16 write multiple registers (tid 5, unit 1), address 100, count 2, values  (incomplete: 14 bytes)",
         false},
        {{0, 6, 0, 0, 0, 3, 1, 0x83, 2},
         Direction::Answer,
         "exception answer to fc 3 read holding registers (tid 6, unit 1): exception 2 (illegal data address)",
         true},
        {{0, 7, 0, 0, 0, 7, 1, 3, 4, 0, 1, 0, 2},
         Direction::Answer,
         "fc 3 read holding registers (tid 7, unit 1), 2 values 1 2",
         true},
        {{0, 8, 0, 0, 0, 6, 1, 16, 0, 100, 0, 2},
         Direction::Answer,
         "fc 16 write multiple registers (tid 8, unit 1), address 100, count 2",
         true},
        {{0, 0, 0, 0, 0, 12, 1, 0x60, 0x52, 0x44, 0, 1, 0, 2, 0, 5, 0, 7, 0, 9},
         Direction::Request,
         "fc 96 define batch read list (tid 0, unit 1), tag 0x5244, 1 bit and 2 register addresses 5 7 9",
         true},
        {{0, 0, 0, 0, 0, 4, 1, 0x61, 0x52, 0x44},
         Direction::Request,
         "fc 97 read batch list (tid 0, unit 1), tag 0x5244",
         true},
        {{0, 1, 0, 0}, Direction::Request, "incomplete frame of 4 bytes", false},
        {{}, Direction::Answer, "nothing", false},
    };
    for (const Case& c : cases) {
        // The direction decides the layout: an fc 16 answer is complete after address and count,
        // where a request goes on with its data.
        const FrameSummary summary = summarizeFrame(c.frame, c.direction);
        EXPECT_EQ(summary.text, c.text);
        EXPECT_EQ(summary.complete, c.complete) << c.text;
    }
}

TEST(Frames, DashedHexAndReadAnswers)
{
    EXPECT_EQ(parseDashedHex("0-a-ff-"), (Bytes{0x00, 0x0A, 0xFF}));
    // An empty dump is a valid frame of no bytes, unlike the malformed ones below, which give no
    // value at all.
    EXPECT_EQ(parseDashedHex(""), Bytes{});
    EXPECT_EQ(parseDashedHex("0-a-ff"), std::nullopt); // every byte ends with a dash
    EXPECT_EQ(parseDashedHex("100-"), std::nullopt);
    EXPECT_EQ(parseDashedHex("0--"), std::nullopt);
    EXPECT_EQ(parseDashedHex("A-"), std::nullopt); // written in lower case

    // Data starts at the tenth byte, after the header, function code and byte count; 0x05 gives
    // the bits 1 0 1.
    const std::uint8_t coils[] = {0, 1, 0, 0, 0, 4, 1, 1, 1, 0x05};
    EXPECT_EQ(answerBits(coils, sizeof coils, 3), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(answerBits(coils, sizeof coils, 12).size(), 8u); // no more than the answer holds
    const std::uint8_t registers[] = {0, 1, 0, 0, 0, 7, 1, 3, 4, 0x04, 0xD2, 0xFF, 0xFE};
    EXPECT_EQ(answerRegisters(registers, sizeof registers, 2), (std::vector<std::uint16_t>{1234, 0xFFFE}));
    // Length 11 leaves two data bytes after the nine in front, so one register comes back although
    // the byte count says 4 and two were asked for.
    EXPECT_EQ(answerRegisters(registers, 11, 2), (std::vector<std::uint16_t>{1234}));
    const std::uint8_t exception[] = {0, 1, 0, 0, 0, 3, 1, 0x83, 2};
    EXPECT_EQ(exceptionCode(exception, sizeof exception), 2);
    // Function code 3 without the high bit is an ordinary answer, so there is no code to return.
    EXPECT_EQ(exceptionCode(registers, sizeof registers), std::nullopt);
    EXPECT_EQ(exceptionText(2), "exception 2 (illegal data address)");
    // A code without a known meaning keeps its number and gets no words in brackets.
    EXPECT_EQ(exceptionText(99), "exception 99");
}

} // namespace
