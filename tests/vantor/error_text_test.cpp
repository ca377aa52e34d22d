// How long the sentence of mbtcpErrorText lives: a caller may hold it while
// other threads ask for sentences of their own.
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ErrorText, OtherThreadsLeaveTheSentenceOfThisOneAlone)
{
    const char* held = mbtcpErrorText(VANTOR_E_EXCEPTION | 2);
    const std::string before = held;
    ASSERT_EQ(before, "the server answered with a Modbus exception 2 (illegal data address)");

    const int others[] = {VANTOR_E_CONNECTION_LOST, VANTOR_E_PRIVATE_ERROR | 7, VANTOR_E_ARGUMENT, 0x7F0000};
    std::vector<std::thread> threads;
    for (int reason : others)
        threads.emplace_back([reason] {
            for (int i = 0; i < 1000; ++i)
                ASSERT_NE(mbtcpErrorText(reason), nullptr);
        });
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(std::string(held), before) << "the other threads have ended as well";
}

} // namespace
