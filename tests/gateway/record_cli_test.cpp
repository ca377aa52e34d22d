// vantorctl record: one device's elements polled from the shell into CSV
// rows, the Vorn ones through one batch list.
#include "sim/plcsim.h"
#include "subprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that can't be opened gives an empty string instead of an exception, so a missing CSV
// shows up as a wrong row count. Binary mode keeps line endings as they were written.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// getline drops the newline, and a newline at the end of the text adds no empty last entry. A
// heading and three rows therefore count as 4.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

TEST(Record, RowsOfOneDeviceGoToTheFileOneWithEachPoll)
{
    plcsim::Server sim;
    ASSERT_TRUE(sim.start());
    // 0xFFFF is -1 as int16 but 65535 as uint16, so the rows show whether the type was applied.
    sim.setHolding(100, 0xFFFF);
    // The int32 at 45:300 spans registers 300 and 301, low half first. With the halves swapped, 7
    // would read as 458752.
    sim.setHolding(300, 7);
    sim.setCoil(7, true);
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("vantorctl_record_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    const auto csv = dir / "press.csv";
    const auto run = simtest::run({VANTORCTL_PROGRAM, "record", "--port", std::to_string(sim.port()), "--family",
                                   "vorn", "--count", "3", "--interval", "50", "--csv", csv.string(),
                                   "speed=40:100,int16", "total=45:300,int32", "35:7"},
                                  20000);
    EXPECT_EQ(run.status, 0) << run.output;
    const auto rows = lines(readFile(csv));
    // An assertion, because rows[0] is read next.
    ASSERT_EQ(rows.size(), 4u) << readFile(csv);
    // The third element is given without a name, so its own text is the column heading.
    EXPECT_EQ(rows[0], "time,speed,total,35:7");
    for (std::size_t r = 1; r < rows.size(); ++r)
        EXPECT_NE(rows[r].find("Z,-1,7,true"), std::string::npos) << rows[r];
    // One list, read again with the short request at the next polls.
    int defines = 0, reads = 0, others = 0;
    // Byte 7 is the function code, right after the 7-byte Modbus TCP header. The nested
    // conditional yields one of the three counters itself, and ++ raises that one. Three polls
    // give one 0x60 and two 0x61.
    for (const auto& request : sim.requests())
        (request.bytes[7] == 0x60 ? defines : request.bytes[7] == 0x61 ? reads : others)++;
    EXPECT_EQ(defines, 1);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(others, 0);

    const auto bad = simtest::run({VANTORCTL_PROGRAM, "record", "--port", std::to_string(sim.port()), "--family",
                                   "vorn", "--count", "1", "40:9000"},
                                  10000);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("element 9000 of Vorn type 40: expected 0 to 8511"), std::string::npos) << bad.output;
    std::filesystem::remove_all(dir);
}

} // namespace
