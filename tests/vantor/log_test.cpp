// Api.log: entry layout, line ends, the size bound, exclusive access,
// concurrent writers, and the traces of failed exchanges.

#include "tests/support/api_log.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::ApiLog;
using testsupport::apiLogPath;
using testsupport::matchShape;
using testsupport::readFile;

namespace {

// The tests write through the logging functions and compare the exact bytes that reach the file.
// An ApiLog object made before the writing hands back what was added since, either raw or as entry
// texts. After the layout of one entry come the size bound, the file's place beside the
// executable, the lock that keeps writers apart, and the frame dumps and error traces built on the
// same log.
TEST(ApiLogEntry, IsAnEmptyLineATimestampLineAndTheTextWithCrLf)
{
    ApiLog log;
    AppLogOut(CString(L"hello"));
    std::string raw = log.raw();
    std::vector<std::string> m;
    ASSERT_TRUE(matchShape(raw, "\r\n{uint}-{uint}-{uint} {uint}:{uint}:{uint}:{int}:{int}\r\nhello\r\n", &m)) << raw;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Only the year and month are compared with the clock, as the finer fields may have moved on
    // since the entry was written.
    EXPECT_EQ(std::stoi(m[0]), local.tm_year + 1900);
    EXPECT_EQ(m[1], std::to_string(local.tm_mon + 1)); // no leading zeros
    int thousands = std::stoi(m[6]), rest = std::stoi(m[7]);
    EXPECT_TRUE(rest > -1000 && rest < 1000);
    // Integer division cuts towards zero, so quotient and remainder share a sign: -1234 splits
    // into -1 and -234. That is why the pattern allows a minus in the last two fields.
    EXPECT_TRUE((thousands >= 0 && rest >= 0) || (thousands <= 0 && rest <= 0)) << "the remainder keeps the sign";
}

// stored includes the CR LF that ends the entry, so an empty text is stored as two bytes.
struct TextCase {
    const wchar_t* text;
    std::string stored; // the text part as it reaches the file
};

TEST(ApiLogEntry, TextsAreStoredAsGiven)
{
    // Percent signs must come through unread, as the text is no format string. Each line feed
    // becomes CR LF, and the entry's own end is added after it, so a text ending in a line feed is
    // stored with two.
    const TextCase cases[] = {
        {L"", "\r\n"},
        {L"100% %d %s %n", "100% %d %s %n\r\n"},
        {L"one\ntwo\n", "one\r\ntwo\r\n\r\n"},
        {L"\n write Fail", "\r\n write Fail\r\n"},
        {L"发送失败", "\xE5\x8F\x91\xE9\x80\x81\xE5\xA4\xB1\xE8\xB4\xA5\r\n"},
        {L"a\xD800z", "a?z\r\n"}, // no narrow form: the default character
    };
    for (const TextCase& c : cases) {
        ApiLog log;
        AppLogOut(CString(c.text));
        std::string raw = log.raw();
        // Starting at 2 skips the CR LF of the empty first line, so this finds the end of the
        // timestamp line.
        std::size_t stampEnd = raw.find("\r\n", 2);
        ASSERT_NE(stampEnd, std::string::npos);
        EXPECT_EQ(raw.substr(stampEnd + 2), c.stored);
    }
}

TEST(ApiLogSize, AFileOfExactlyTheBoundIsExtendedOneByteLongerIsStartedAnew)
{
    std::string path = testsupport::executableDirectory() + "/bounded.log";
    // The longer size comes last, so the file read after the loop holds only the new line.
    for (off_t size : {off_t{90'000'000}, off_t{90'000'001}}) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Gives the file its size without writing 90 million bytes.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        CString file(std::wstring(path.begin(), path.end()).c_str());
        CString line(L"next");
        EXPECT_EQ(FileWriteline(file, line), 1);
        struct stat info {};
        ::stat(path.c_str(), &info);
        // "next" and its CR LF are 6 bytes: the file ends at 90000006 when extended and at 6 when
        // started anew.
        EXPECT_EQ(info.st_size, size == 90'000'000 ? size + 6 : 6) << "from " << size;
    }
    std::string content = readFile(path);
    EXPECT_EQ(content, "next\r\n");
    ::unlink(path.c_str());
}

// Run only inside the copy that the next test starts.
TEST(ApiLogLocation, CopyWritesOneEntry)
{
    // Only the child process sets this variable, so an ordinary run of all tests skips the entry.
    if (std::getenv("VANTOR_LOG_COPY") == nullptr)
        GTEST_SKIP() << "runs inside the copy only";
    AppLogOut(CString(L"from the copy"));
}

TEST(ApiLogLocation, ADirectoryWhoseNameIsNotTextStillGetsTheLog)
{
    namespace fs = std::filesystem;
    // A lone E9 byte followed by a hyphen is not valid UTF-8, so the log's path must survive as
    // bytes.
    const fs::path directory = fs::path(testsupport::executableDirectory()) / "dir-\xE9-not-utf8";
    // Removes what an interrupted run left, as create_directory returns false for a directory that
    // exists.
    fs::remove_all(directory);
    ASSERT_TRUE(fs::create_directory(directory));
    const fs::path copy = directory / "log_test_copy";
    // The log lies beside the executable, so running a copy from this directory moves the log
    // there.
    fs::copy_file("/proc/self/exe", copy);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("VANTOR_LOG_COPY", "1", 1);
        ::execl(copy.c_str(), copy.c_str(), "--gtest_filter=ApiLogLocation.CopyWritesOneEntry", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exec that fails ends the child with 127 and is caught here. A skipped test would also
    // exit with 0, so the file's content is checked too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(readFile((directory / "Api.log").string()).find("from the copy\r\n"), std::string::npos);
    fs::remove_all(directory);
}

TEST(ApiLogAccess, ALineIsDroppedWhileAnotherWriterHoldsTheFile)
{
    // The open below does not create the file, so it has to exist by then; the ApiLog made
    // afterwards leaves this entry out.
    AppLogOut(CString(L"make sure the file exists"));
    ApiLog log;
    int holder = ::open(apiLogPath().c_str(), O_WRONLY);
    ASSERT_GE(holder, 0);
    // flock locks belong to the open file, not the process, so this one also shuts out writers in
    // the same process that open the file themselves.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::string narrow = apiLogPath();
    CString path(std::wstring(narrow.begin(), narrow.end()).c_str());
    CString text(L"lost");
    EXPECT_EQ(FileWriteline(path, text), 0);
    AppLogOut(CString(L"lost too"));
    ::close(holder);
    EXPECT_EQ(log.raw(), "");
    // Closing the holder released its lock, and the same line now goes through.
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
    // Together with the count of one for each text below, 6 * 50 = 300 entries rules out lost,
    // repeated and mixed ones.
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
    // A length below zero writes the caption alone and never touches the null pointer.
    WriteMultiData(CString(L"negative:"), nullptr, -4);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"发送数据为:0-1-0-0-0-6-1-3-0-a-0-2-", "x:0-a-ff-", "empty:", "negative:"}));
}

std::string threadLine() { return "当前线程号为" + std::to_string(static_cast<long>(::gettid())); }

TEST(ErrorTrace, EachKindWritesItsEntries)
{
    unsigned char sent[] = {0x00, 0x07, 0x00};
    unsigned char received[] = {0xAB};
    const std::string sentDump = "发送数据为:0-7-0-";
    struct Case {
        // An int, so that the table can also hold 4 and -1, kinds that must write nothing.
        int kind;
        std::vector<std::string> expected;
    } cases[] = {
        {emSendFail, {threadLine(), "发送失败", sentDump}},
        {emRecvFail, {sentDump, "接收数据返回值为:-5", threadLine(), "数据校验失败", sentDump, "接收数据为:ab-"}},
        {emCheckFail, {threadLine(), "数据校验失败", sentDump, "接收数据为:ab-"}},
        {4, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ApiLog log;
        // Three bytes sent, one received, and -5 as the return value, which only the receive
        // failure prints. That kind writes its two entries first and then the same four as a
        // failed check, so the sent frame appears twice.
        WriteErrorInfo(static_cast<emErrorType>(c.kind), sent, 3, received, 1, -5);
        EXPECT_EQ(log.texts(), c.expected);
    }
}

TEST(ErrorTrace, ConnectFailReadsOnlyTheLastErrorCode)
{
    ApiLog log;
    // Null buffers with lengths of 99 would crash the test if this kind tried to dump them.
    WriteErrorInfo(emConnectFail, nullptr, 99, nullptr, 99, 7);
    std::vector<std::string> texts = log.texts();
    ASSERT_EQ(texts.size(), 1u);
    // Only the form of the code is checked, not its value.
    EXPECT_TRUE(matchShape(texts[0], "Connect Failed, GetLastError = {hex}")) << texts[0];
}

} // namespace
