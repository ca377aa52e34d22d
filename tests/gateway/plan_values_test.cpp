// The pure parts between the file and the wire: which requests a poll takes,
// how registers become published values and a set's payload becomes
// registers, the payloads, the CSV rows and the metrics text.
#include "csv_recorder.h"
#include "metrics.h"
#include "metrics_server.h"
#include "payloads.h"
#include "read_plan.h"
#include "tag_file.h"
#include "values.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace gateway;

// Builds a tag file with one device out of text pieces and runs it through the real parser, so the
// tests depend on the file format and not on how a Device is filled in. `extra` goes in between
// the family and the tags, so it must bring its own four-space indent and closing newline. The
// callback answers null whatever name it is asked for.
Device deviceOf(const std::string& family, const std::vector<std::string>& tagLines, const std::string& extra = "")
{
    std::string file = "devices:\n  - name: d\n    host: h\n    family: " + family + "\n" + extra + "    tags:\n";
    for (const auto& line : tagLines)
        file += "      - " + line + "\n";
    const auto loaded = parseTagFile(file, "f", [](const char*) -> const char* { return nullptr; });
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a Device cannot do. A parse error is therefore recorded as a failure, and an empty Device
    // goes back.
    EXPECT_TRUE(loaded.ok()) << (loaded.errors.empty() ? "" : loaded.errors.front());
    return loaded.ok() ? loaded.config.devices.front() : Device{};
}

// Four tags give five entries, in tag order: a, b and c take entries 0 to 2, and d takes 3 and 4.
TEST(ReadPlan, VornTagsShareOneBatchList)
{
    const Device device =
        deviceOf("vorn", {"{name: a, element: \"40:100\"}", "{name: b, element: \"35:7\"}",
                          "{name: c, element: \"40:5000\", type: float}", "{name: d, element: \"37:3\", type: int32}"});
    const ReadPlan plan = planReads(device);
    EXPECT_EQ(plan.requests(), 1);
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(plan.batch.entries.size(), 5u);
    // A 32-bit value over type 40 is one double entry of type 45; type 37
    // has no 32-bit view, so its two registers are two word entries.
    EXPECT_EQ(plan.batch.entries[2].batchType, 45 - 32);
    EXPECT_EQ(plan.batch.entries[2].group, vantorctl::BatchGroup::Double);
    EXPECT_EQ(plan.batch.entries[3].batchType, 37 - 32);
    // The second register of d: it starts at index 3, so its other word is at 4.
    EXPECT_EQ(plan.batch.entries[4].index, 4);
}

// The list takes the first 80 of the 90 tags. Indexes 80 to 89 are left over, and as neighbours
// they become a single run of 10.
TEST(ReadPlan, WhatPassesTheBatchListIsReadInRuns)
{
    std::vector<std::string> tags;
    for (int i = 0; i < 90; ++i)
        tags.push_back("{name: t" + std::to_string(i) + ", element: \"40:" + std::to_string(i) + "\"}");
    const ReadPlan plan = planReads(deviceOf("vorn", tags));
    EXPECT_EQ(plan.batch.entries.size(), 80u);
    ASSERT_EQ(plan.runs.size(), 1u);
    EXPECT_EQ(plan.runs[0].start, 80);
    EXPECT_EQ(plan.runs[0].count, 10);
}

struct RunCase {
    const char* what;
    // One tag is made for each address, in this order; repeats are allowed.
    std::vector<int> addresses;
    int gap;
    std::vector<std::pair<int, int>> runs; // start, count
};

// `gap` counts the unwanted registers between two wanted ones. From 0 to 4 there are three (1, 2
// and 3), so a gap of 3 joins them into a run of 5, while the 15 between 4 and 20 keep those
// apart. The last case sets a gap of 200 so that only the limit can split: addresses 0 to 124 are
// 125 registers already, and address 125 starts a new run although it is adjacent.
TEST(ReadPlan, NeighboursAreMergedUpToTheRequestLimit)
{
    const RunCase cases[] = {
        {"scattered", {0, 10, 20}, 0, {{0, 1}, {10, 1}, {20, 1}}},
        {"contiguous, any order", {3, 1, 2, 0}, 0, {{0, 4}}},
        {"a hole bridged by the gap", {0, 4, 20}, 3, {{0, 5}, {20, 1}}},
        {"the same register twice", {7, 7}, 0, {{7, 1}}},
        {"125 registers in one, the 126th in the next", {0, 124, 125}, 200, {{0, 125}, {125, 1}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> tags;
        // Tags are named by position and not by address, so the case with register 7 twice still
        // has two distinct names.
        for (std::size_t i = 0; i < c.addresses.size(); ++i)
            tags.push_back("{name: t" + std::to_string(i) + ", element: \"holding:" + std::to_string(c.addresses[i]) +
                           "\"}");
        const ReadPlan plan = planReads(deviceOf("modbus", tags, "    gap: " + std::to_string(c.gap) + "\n"));
        ASSERT_EQ(plan.runs.size(), c.runs.size());
        for (std::size_t r = 0; r < c.runs.size(); ++r) {
            EXPECT_EQ(plan.runs[r].start, c.runs[r].first);
            EXPECT_EQ(plan.runs[r].count, c.runs[r].second);
        }
    }
}

// Addresses 0 and 123 of table 1 span 124 registers, one over the limit, so they need two runs
// even with a gap of 200. The tag in table 0 is the third run, although its address 10 lies inside
// that span.
TEST(ReadPlan, FamiliesReadAtMost123RegistersAndTablesAreNeverMixed)
{
    std::vector<std::string> tags = {"{name: a, element: \"1:0\"}", "{name: b, element: \"1:123\"}",
                                     "{name: c, element: \"0:10\"}"};
    const ReadPlan plan = planReads(deviceOf("zelt", tags, "    gap: 200\n"));
    ASSERT_EQ(plan.runs.size(), 3u);
}

// Registers 100 and 5010 are too far apart to share a request, so a count of one shows that the
// worker's tag was left out of the plan.
TEST(ReadPlan, WorkerImageRegistersAreNotPolled)
{
    const Device device =
        deviceOf("modbus", {"{name: a, element: \"holding:5010\", type: int32}", "{name: b, element: \"holding:100\"}"},
                 "    worker: {mode: 0, axes: 1}\n");
    EXPECT_TRUE(servedByWorker(device, device.tags[0]));
    EXPECT_FALSE(servedByWorker(device, device.tags[1]));
    EXPECT_EQ(planReads(device).requests(), 1);
}

// Returns a copy, since the Device it comes from is a temporary.
Tag tagOf(const std::string& line) { return deviceOf("modbus", {line}).tags.front(); }

// Without `word_order` the low word comes first: {2, 1} is 1 * 65536 + 2 = 65538, and with
// high_first it is 2 * 65536 + 1 = 131073. The scale is applied before the offset: 7 * 2 - 10 = 4.
// Comparing text also pins the formatting, so a float must print as 3.14 and not with the digits
// of its rounding error.
TEST(Values, RegistersBecomeScaledValues)
{
    struct Case {
        const char* tag;
        std::vector<std::uint16_t> registers;
        const char* text;
    } cases[] = {
        {"{name: t, element: \"holding:0\", type: int16}", {0xFFFE}, "-2"},
        {"{name: t, element: \"holding:0\", type: uint16}", {0xFFFE}, "65534"},
        {"{name: t, element: \"holding:0\", type: int32}", {0xFFFF, 0xFFFF}, "-1"},
        {"{name: t, element: \"holding:0\", type: uint32}", {0x0002, 0x0001}, "65538"},
        {"{name: t, element: \"holding:0\", type: uint32, word_order: high_first}", {0x0002, 0x0001}, "131073"},
        {"{name: t, element: \"holding:0\", type: float}", {0xF5C3, 0x4048}, "3.14"},
        {"{name: t, element: \"holding:0\", type: int16, scale: 0.1}", {215}, "21.5"},
        {"{name: t, element: \"holding:0\", type: int16, scale: 2, offset: -10}", {7}, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const Tag tag = tagOf(c.tag);
        EXPECT_EQ(valueText(tag, registerValue(tag, c.registers)), c.text);
    }
}

// The way back from payload to registers: the scale is undone, so 21.5 at 0.1 is written as 215,
// and -2 as an int32 is 0xFFFFFFFE, sent low word first. A number in quotes is refused as a
// string, and 1e39 lies beyond the largest float, about 3.4e38.
TEST(Values, ASetIsCheckedForTypeAndRangeFirst)
{
    struct Case {
        const char* tag;
        const char* payload;
        std::vector<std::uint16_t> registers; // empty: refused
        // A part of the expected message, looked up as a substring; not read for the accepted
        // cases.
        const char* error;
    } cases[] = {
        {"{name: t, element: \"holding:0\", type: int16}", "-2", {0xFFFE}, ""},
        {"{name: t, element: \"holding:0\", type: int16}", "{\"value\": 7}", {7}, ""},
        {"{name: t, element: \"holding:0\", type: int16}", "40000", {}, "does not fit int16: expected -32768 to 32767"},
        {"{name: t, element: \"holding:0\", type: uint16}", "-1", {}, "does not fit uint16"},
        {"{name: t, element: \"holding:0\", type: uint16}", "1.5", {}, "not a whole number"},
        {"{name: t, element: \"holding:0\", type: uint16}", "abc", {}, "expected a number"},
        {"{name: t, element: \"holding:0\", type: uint16}", "\"5\"", {}, "expected a number"},
        {"{name: t, element: \"holding:0\", type: uint16}", "{\"v\": 5}", {}, "without \"value\""},
        {"{name: t, element: \"holding:0\", type: uint16, max: 100}", "101", {}, "expected at most 100"},
        {"{name: t, element: \"holding:0\", type: uint16, min: 10, max: 100}", "9", {}, "expected 10 to 100"},
        {"{name: t, element: \"holding:0\", type: int16, scale: 0.1}", "21.5", {215}, ""},
        {"{name: t, element: \"holding:0\", type: int32}", "-2", {0xFFFE, 0xFFFF}, ""},
        {"{name: t, element: \"holding:0\", type: int32, word_order: high_first}", "65536", {0x0001, 0x0000}, ""},
        {"{name: t, element: \"holding:0\", type: float}", "3.14", {0xF5C3, 0x4048}, ""},
        {"{name: t, element: \"holding:0\", type: float}", "1e39", {}, "does not fit float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " <- " + c.payload);
        std::string error;
        const auto write = prepareWrite(tagOf(c.tag), c.payload, error);
        if (c.registers.empty()) {
            EXPECT_FALSE(write);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            // Fatal, as the next line dereferences the result.
            ASSERT_TRUE(write) << error;
            EXPECT_EQ(write->registers, c.registers);
        }
    }
}

// A coil's value arrives in `bit`, not in `registers`. Numbers are not judged by being nonzero: 2
// and 0.5 are refused.
TEST(Values, BitsTakeTrueFalseOnOffAndOneZero)
{
    const Tag tag = tagOf("{name: t, element: \"coils:3\"}");
    for (const char* on : {"true", "1", "on", "{\"value\": true}"}) {
        std::string error;
        const auto write = prepareWrite(tag, on, error);
        ASSERT_TRUE(write) << on << ": " << error;
        EXPECT_TRUE(write->bit);
    }
    for (const char* bad : {"2", "yes", "0.5"}) {
        std::string error;
        EXPECT_FALSE(prepareWrite(tag, bad, error)) << bad;
    }
}

TEST(Payloads, TimestampsAndTopics)
{
    using namespace std::chrono;
    EXPECT_EQ(isoTime(SystemTime(milliseconds(0))), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(isoTime(SystemTime(milliseconds(1798124645123LL))), "2026-12-24T15:04:05.123Z");
    // 2000 is a leap year because it divides by 400, so this date exists.
    EXPECT_EQ(isoTime(SystemTime(milliseconds(951782400000LL))), "2000-02-29T00:00:00.000Z");
    std::string device, tag;
    // A set topic has exactly four levels here: the prefix, the device, the tag and "set". A
    // missing "set", an extra level or another prefix is refused.
    EXPECT_TRUE(parseSetTopic("vantor", "vantor/press/speed/set", device, tag));
    EXPECT_EQ(device, "press");
    EXPECT_EQ(tag, "speed");
    EXPECT_FALSE(parseSetTopic("vantor", "vantor/press/speed", device, tag));
    EXPECT_FALSE(parseSetTopic("vantor", "vantor/press/x/speed/set", device, tag));
    EXPECT_FALSE(parseSetTopic("vantor", "other/press/speed/set", device, tag));
    const Tag speed = tagOf("{name: t, element: \"holding:0\", unit: rpm}");
    // The last argument picks the form: true gives JSON with the time and unit, false the bare
    // value, where neither appears.
    EXPECT_EQ(valuePayload(speed, registerValue(speed, {5}), SystemTime(milliseconds(0)), true),
              "{\"value\":5,\"ts\":\"1970-01-01T00:00:00.000Z\",\"unit\":\"rpm\"}");
    EXPECT_EQ(valuePayload(speed, registerValue(speed, {5}), SystemTime(), false), "5");
    EXPECT_EQ(statusPayload(false, "no answer", SystemTime(), false), "offline: no answer");
}

// A field with a comma or a quote is put in quotes, and a quote inside it is doubled.
TEST(Csv, RowsQuoteAndTheFileRotatesBySize)
{
    EXPECT_EQ(csvRow({"a", "b,c", "d\"e"}), "a,\"b,c\",\"d\"\"e\"\n");
    const auto dir = std::filesystem::temp_directory_path() /
                     ("gateway_csv_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The seed in the name can repeat from run to run, so leftovers go first; an old ".3" file
    // would fail the check at the end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "rec.csv").string();
    {
        // A limit of 100 bytes and two older files. The timestamps of twenty rows alone are 480
        // bytes, more than three files may hold under the size check below, so the oldest rows
        // must have been dropped. The recorder is destroyed at the end of this block, before its
        // files are read.
        CsvRecorder recorder(path, {"d/a", "d/b"}, 100, 2);
        std::string error;
        ASSERT_TRUE(recorder.open(error)) << error;
        for (int i = 0; i < 20; ++i)
            recorder.record("2026-01-01T00:00:00.000Z", {std::to_string(i), std::nullopt});
    }
    for (const char* suffix : {"", ".1", ".2"}) {
        std::ifstream in(path + suffix);
        std::string header;
        ASSERT_TRUE(std::getline(in, header)) << suffix;
        EXPECT_EQ(header, "time,d/a,d/b");
        // A row here is under 40 bytes, so the allowance covers one row that crosses the limit.
        EXPECT_LE(std::filesystem::file_size(path + suffix), 100u + 40u);
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".3"));
    std::filesystem::remove_all(dir);
}

// Devices are addressed by their position in the constructor's list. The second name holds a quote
// to show that labels are escaped; that device never succeeds, so its last success stays 0 while
// its two equal failures add up under one reason.
TEST(Metrics, PrometheusTextHasEveryFamily)
{
    Metrics metrics({"press", "mix\"er"});
    metrics.pollSucceeded(0, 0.012, 1, 1798124645.5);
    metrics.pollFailed(1, "connect_refused", 1);
    metrics.pollFailed(1, "connect_refused", 1);
    const std::string text = metrics.prometheusText();
    for (const char* line : {"vantor_gateway_polls_total{device=\"press\"} 1",
                             "vantor_gateway_poll_failures_total{device=\"mix\\\"er\",reason=\"connect_refused\"} 2",
                             "vantor_gateway_round_trip_seconds{device=\"press\"} 0.012",
                             "vantor_gateway_last_success_timestamp_seconds{device=\"press\"} 1798124645.5",
                             "vantor_gateway_last_success_timestamp_seconds{device=\"mix\\\"er\"} 0",
                             "# TYPE vantor_gateway_polls_total counter"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(metricsReply("GET /metrics HTTP/1.1\r\n\r\n", "x").rfind("HTTP/1.1 200 OK", 0), 0u);
    EXPECT_EQ(metricsReply("GET / HTTP/1.1\r\n\r\n", "x").rfind("HTTP/1.1 404", 0), 0u);
}

} // namespace
