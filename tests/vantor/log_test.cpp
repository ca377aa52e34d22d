// Api.log: entry layout, line ends, the size bound, exclusive access,
// concurrent writers, and the traces of failed exchanges.

#include "tests/support/api_log.h"
#include "vantor/platform/programs/child_process.h"
#include "vantor/platform/programs/file_lock.h"
#include "vantor/platform/programs/process.h"
#include "vantor/platform/programs/text_encoding.h"
#include "vantor/platform/system.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

using testsupport::ApiLog;
using testsupport::apiLogPath;
using testsupport::matchShape;
using testsupport::readFile;
namespace programs = vantor::platform::programs;

namespace {

TEST(ApiLogEntry, IsAnEmptyLineATimestampLineAndTheTextWithCrLf)
{
    ApiLog log;
    AppLogOut(CString(L"hello"));
    std::string raw = log.raw();
    std::vector<std::string> m;
    ASSERT_TRUE(matchShape(raw, "\r\n{uint}-{uint}-{uint} {uint}:{uint}:{uint}:{int}:{int}\r\nhello\r\n", &m)) << raw;
    std::time_t now = std::time(nullptr);
    // localtime returns a pointer to storage the C library reuses, so the result is copied at
    // once.
    const std::tm local = *std::localtime(&now);
    EXPECT_EQ(std::stoi(m[0]), local.tm_year + 1900);
    // tm_mon counts from 0, so March is 2 and must be logged as 3. The comparison is on text
    // because stoi would accept 03 as well.
    EXPECT_EQ(m[1], std::to_string(local.tm_mon + 1)); // no leading zeros
    // The last two fields are one number split by 1000. Truncating division turns -1234 into -1
    // and -234, so both parts share a sign; a zero part goes with either sign.
    int thousands = std::stoi(m[6]), rest = std::stoi(m[7]);
    EXPECT_TRUE(rest > -1000 && rest < 1000);
    EXPECT_TRUE((thousands >= 0 && rest >= 0) || (thousands <= 0 && rest <= 0)) << "the remainder keeps the sign";
}

// The text part as it reaches the file, in the system's narrow encoding:
// UTF-8 (POSIX), code page 936 (GBK, a Chinese Windows) and any other code
// page, which lacks the Chinese characters.
struct TextCase {
    const wchar_t* text;
    std::string utf8;
    std::string gbk;
    std::string other;
};

TEST(ApiLogEntry, TextsAreStoredAsGiven)
{
    // The percent signs must come out untouched, so the text cannot have been used as a format
    // string. Each \n becomes CrLf and the entry adds its own, so "one\ntwo\n" ends in two of
    // them.
    const TextCase cases[] = {
        {L"", "\r\n", "\r\n", "\r\n"},
        {L"100% %d %s %n", "100% %d %s %n\r\n", "100% %d %s %n\r\n", "100% %d %s %n\r\n"},
        {L"one\ntwo\n", "one\r\ntwo\r\n\r\n", "one\r\ntwo\r\n\r\n", "one\r\ntwo\r\n\r\n"},
        {L"\n write Fail", "\r\n write Fail\r\n", "\r\n write Fail\r\n", "\r\n write Fail\r\n"},
        {L"发送失败", "\xE5\x8F\x91\xE9\x80\x81\xE5\xA4\xB1\xE8\xB4\xA5\r\n", "\xB7\xA2\xCB\xCD\xCA\xA7\xB0\xDC\r\n",
         "????\r\n"},
        {L"a\xD800z", "a?z\r\n", "a?z\r\n", "a?z\r\n"}, // no narrow form: the default character
    };
    const int codePage = programs::narrowCodePage();
    for (const TextCase& c : cases) {
        ApiLog log;
        AppLogOut(CString(c.text));
        std::string raw = log.raw();
        // The search starts at 2 to step over the CrLf of the empty first line, so it finds the
        // end of the timestamp; the text begins two bytes later.
        std::size_t stampEnd = raw.find("\r\n", 2);
        ASSERT_NE(stampEnd, std::string::npos);
        EXPECT_EQ(raw.substr(stampEnd + 2), codePage == programs::kUtf8CodePage ? c.utf8
                                            : codePage == 936                   ? c.gbk
                                                                                : c.other)
            << "code page " << codePage;
    }
}

TEST(ApiLogSize, AFileOfExactlyTheBoundIsExtendedOneByteLongerIsStartedAnew)
{
    namespace fs = std::filesystem;
    std::string path = testsupport::executableDirectory() + programs::kPathSeparator + "bounded.log";
    // The larger size has to come last: it leaves the six bytes compared after the loop, where the
    // other order would leave 90 MB to read.
    for (std::uintmax_t size : {std::uintmax_t{90'000'000}, std::uintmax_t{90'000'001}}) {
        {
            std::ofstream create(path, std::ios::binary | std::ios::trunc);
            ASSERT_TRUE(create.is_open());
        }
        std::error_code error;
        fs::resize_file(path, size, error);
        ASSERT_FALSE(error) << error.message();
        CString file(std::wstring(path.begin(), path.end()).c_str());
        CString line(L"next");
        EXPECT_EQ(FileWriteline(file, line), 1);
        // "next" and its CrLf make 6 bytes, so 90,000,000 grows to 90,000,006, while 90,000,001
        // gives way to a new file of 6.
        EXPECT_EQ(fs::file_size(path, error), size == 90'000'000 ? size + 6 : 6) << "from " << size;
    }
    std::string content = readFile(path);
    EXPECT_EQ(content, "next\r\n");
    std::error_code error;
    fs::remove(path, error);
}

// Run only inside the copy that the next test starts.
TEST(ApiLogLocation, CopyWritesOneEntry)
{
    std::string copy;
    if (!programs::environmentValue("VANTOR_LOG_COPY", copy))
        GTEST_SKIP() << "runs inside the copy only";
    AppLogOut(CString(L"from the copy"));
}

// A name no narrow form of paths can hold: bytes that are no UTF-8 where
// paths are bytes, a character of no ANSI code page where paths are text.
TEST(ApiLogLocation, ADirectoryWhoseNameIsNotTextStillGetsTheLog)
{
    namespace fs = std::filesystem;
    const std::string name = programs::kPathsAreBytes ? "dir-\xE9-not-utf8" : "dir-\xE0\xB8\x81-beyond-the-code-page";
    const fs::path self = fs::u8path(programs::executablePath());
    const fs::path directory = self.parent_path() / (programs::kPathsAreBytes ? fs::path(name) : fs::u8path(name));
    // A directory left by an interrupted run would make create_directory return false, so it is
    // removed first.
    fs::remove_all(directory);
    ASSERT_TRUE(fs::create_directory(directory));
    const fs::path copy = directory / ("log_test_copy" + self.extension().string());
    // The log is written beside the running program, so a copy of the program has to run from this
    // directory to put one here.
    fs::copy_file(self, copy);

    const std::string copyPath = programs::kPathsAreBytes ? copy.string() : copy.u8string();
    {
        programs::ChildProcess child({copyPath, "--gtest_filter=ApiLogLocation.CopyWritesOneEntry"},
                                     {{"VANTOR_LOG_COPY", "1"}});
        ASSERT_TRUE(child.started());
        std::string output;
        // The output is drained before the wait, since a child stuck on a full pipe would not
        // exit. What was collected goes into the failure message.
        while (child.readOutput(output, 30'000) == programs::ChildProcess::Read::Data) {
        }
        EXPECT_EQ(child.wait(30'000), 0) << output;
    }
    std::ifstream log(directory / "Api.log", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The exit code alone proves nothing about the log: a run whose only test was skipped also
    // ends with 0.
    EXPECT_NE(content.find("from the copy\r\n"), std::string::npos);
    // Windows does not delete a file that is still open this way, so the stream is closed before
    // the directory is removed.
    log.close();
    fs::remove_all(directory);
}

TEST(ApiLogAccess, ALineIsDroppedWhileAnotherWriterHoldsTheFile)
{
    // Written before log is constructed, so that this entry does not count in raw(), which must
    // stay empty below.
    AppLogOut(CString(L"make sure the file exists"));
    ApiLog log;
    std::string narrow = apiLogPath();
    CString path(std::wstring(narrow.begin(), narrow.end()).c_str());
    CString text(L"lost");
    {
        const programs::ExclusiveFileHold holder(apiLogPath());
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(FileWriteline(path, text), 0);
        AppLogOut(CString(L"lost too"));
    }
    // This is read after the hold has ended, so a line merely put off until the file was free
    // would show up too. It is also the only check on the AppLogOut call above.
    EXPECT_EQ(log.raw(), "");
    EXPECT_EQ(FileWriteline(path, text), 1);
}

TEST(ApiLogAccess, ConcurrentWritersLoseAndMixNothing)
{
    ApiLog log;
    constexpr int kThreads = 6;
    constexpr int kEntries = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                AppLogOut(CString((L"writer " + std::to_wstring(t) + L" entry " + std::to_wstring(i)).c_str()));
        });
    for (auto& th : threads)
        th.join();
    std::vector<std::string> texts = log.texts();
    // The total of 300 rules out extra entries, and the loop below finds each text exactly once.
    // The total alone would miss one entry lost and another doubled.
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kEntries));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEntries; ++i)
            EXPECT_EQ(log.count("writer " + std::to_string(t) + " entry " + std::to_string(i)), 1);
}

TEST(FrameDump, WritesTheCaptionAndEachByteInLowerCaseHexWithAHyphen)
{
    ApiLog log;
    unsigned char frame[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x0A, 0x00, 0x02};
    WriteMultiData(CString(L"发送数据为:"), frame, sizeof frame);
    unsigned char edges[] = {0x00, 0x0A, 0xFF};
    WriteMultiData(CString(L"x:"), edges, 3);
    WriteMultiData(CString(L"empty:"), edges, 0);
    // With a size of zero or below only the caption is written; the null pointer shows that the
    // data is not touched then.
    WriteMultiData(CString(L"negative:"), nullptr, -4);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{testsupport::asLogged("发送数据为:0-1-0-0-0-6-1-3-0-a-0-2-"),
                                                     "x:0-a-ff-", "empty:", "negative:"}));
}

// The id is that of the calling thread, so the line matches only entries logged by the thread that
// builds the expectation.
std::string threadLine()
{
    return testsupport::asLogged("当前线程号为") + std::to_string(vantor::platform::currentThreadId());
}

TEST(ErrorTrace, EachKindWritesItsEntries)
{
    unsigned char sent[] = {0x00, 0x07, 0x00};
    unsigned char received[] = {0xAB};
    const std::string sentDump = testsupport::asLogged("发送数据为:0-7-0-");
    // A receive failure logs the sent bytes and the return value, then the same four entries as a
    // check failure. The kinds 4 and -1 match no case and must leave the log empty.
    struct Case {
        int kind;
        std::vector<std::string> expected;
    } cases[] = {
        {emSendFail, {threadLine(), testsupport::asLogged("发送失败"), sentDump}},
        {emRecvFail,
         {sentDump, testsupport::asLogged("接收数据返回值为:-5"), threadLine(), testsupport::asLogged("数据校验失败"),
          sentDump, testsupport::asLogged("接收数据为:ab-")}},
        {emCheckFail,
         {threadLine(), testsupport::asLogged("数据校验失败"), sentDump, testsupport::asLogged("接收数据为:ab-")}},
        {4, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ApiLog log;
        WriteErrorInfo(static_cast<emErrorType>(c.kind), sent, 3, received, 1, -5);
        EXPECT_EQ(log.texts(), c.expected);
    }
}

TEST(ErrorTrace, ConnectFailReadsOnlyTheLastErrorCode)
{
    ApiLog log;
    // Null buffers with a length of 99 would crash if either were read. The logged code is checked
    // only for being hexadecimal, not against the 7 passed in.
    WriteErrorInfo(emConnectFail, nullptr, 99, nullptr, 99, 7);
    std::vector<std::string> texts = log.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(matchShape(texts[0], "Connect Failed, GetLastError = {hex}")) << texts[0];
}

} // namespace
