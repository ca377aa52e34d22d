// A program built with MinGW calls the log calls of vantor.dll as on Linux,
// with the header's own CString: the header copies the text into MFC's
// layout and calls the DLL's entries, which take Microsoft's ABI. The test
// runs beside its Api.log (its working folder is its own).

#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string contentOf(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MingwLogCalls, ReachTheFilesThroughTheDllsEntries)
{
    std::remove("Api.log");
    std::remove("mingw_lines.txt");

    AppLogOut(CString(L"entry from a MinGW program"));
    unsigned char bytes[] = {0x00, 0x0A, 0xFF};
    WriteMultiData(CString(L"mingw caption:"), bytes, 3);
    // A text of a given length, out of a longer one.
    AppLogOut(CString(L"shortened text", 9));
    CString path(L"mingw_lines.txt"), line(L"line from a MinGW program");
    EXPECT_EQ(FileWriteline(path, line), 1);
    CString nowhere(L"no_such_folder\\lines.txt");
    EXPECT_EQ(FileWriteline(nowhere, line), 0);

    const std::string log = contentOf("Api.log");
    EXPECT_NE(log.find("\r\nentry from a MinGW program\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nmingw caption:0-a-ff-\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nshortened\r\n"), std::string::npos) << log;
    EXPECT_EQ(contentOf("mingw_lines.txt"), "line from a MinGW program\r\n");
    // The caller's strings are left as they were.
    EXPECT_EQ(line, CString(L"line from a MinGW program"));

    std::remove("Api.log");
    std::remove("mingw_lines.txt");
}

} // namespace
