// The log's text reaches Api.log in the system's ANSI code page: a Windows
// host under a Chinese locale (code page 936) reads the Chinese texts as
// GBK, and under a Western one (1252) a character the code page lacks
// becomes its default character. CTest runs this program once per locale,
// naming the code page it set in VANTOR_TEST_CODE_PAGE.

#include "vantor/log/log.h"
#include "vantor/platform/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string apiLog()
{
    const std::string exe = vantor::platform::executablePath();
    const std::string path = exe.substr(0, exe.rfind(vantor::platform::kPathSeparator) + 1) + "Api.log";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

struct CodePageCase {
    const char* codePage;
    std::string chinese;  // "连接从站失败" as the code page writes it
    std::string accented; // "é"
};

const CodePageCase kCases[] = {
    {"936", "\xc1\xac\xbd\xd3\xb4\xd3\xd5\xbe\xca\xa7\xb0\xdc", "\xa8\xa6"},
    {"1252", "??????", "\xe9"},
};

TEST(LogCodePage, TextsReachTheFileInTheSystemsCodePage)
{
    const char* set = std::getenv("VANTOR_TEST_CODE_PAGE");
    if (set == nullptr)
        GTEST_SKIP() << "CTest sets VANTOR_TEST_CODE_PAGE with the locale it runs this test under";
    for (const CodePageCase& c : kCases) {
        if (std::string(set) != c.codePage)
            continue;
        const std::size_t before = apiLog().size();
        vantor::log::write(L"\u8fde\u63a5\u4ece\u7ad9\u5931\u8d25 caf\u00e9 = 7");
        const std::string added = apiLog().substr(before);
        const std::string expected = c.chinese + " caf" + c.accented + " = 7\r\n";
        ASSERT_GE(added.size(), expected.size()) << added;
        EXPECT_EQ(added.substr(added.size() - expected.size()), expected);
        return;
    }
    FAIL() << "no expectation for code page " << set;
}

} // namespace
