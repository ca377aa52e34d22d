// The exchange lock: its decisions as tables, then the lock itself with
// threads, its next owners spinning and in a sleep spell: first come, first
// served, one holder at a time, no caller passed over however fast another
// one comes back, and a release that wakes one thread rather than every
// sleeper.

#include "vantor/core/fair_lock.h"

#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using vantor::core::FairLock;
using vantor::core::SleepSpells;
using vantor::core::SpinClock;
using vantor::core::Turn;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

TEST(FairLockDecisions, ATicketIsServedNextOrLaterByItsDistanceFromTheServedOne)
{
    struct Case {
        std::uint64_t ticket, serving;
        Turn turn;
    };
    const Case cases[] = {
        {0, 0, Turn::Mine},      {5, 5, Turn::Mine},         {6, 5, Turn::Next},
        {7, 5, Turn::Later},     {1000, 5, Turn::Later},     {0, kLast, Turn::Next}, // across the wrap
        {1, kLast, Turn::Later}, {kLast, kLast, Turn::Mine}, {kLast, kLast - 1, Turn::Next},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vantor::core::turnOf(c.ticket, c.serving), c.turn) << c.ticket << " served " << c.serving;
}

TEST(FairLockDecisions, TheNextInLineSpinsThroughShortHoldsAndSleepsThroughLongOnes)
{
    using std::chrono::microseconds;
    struct Case {
        microseconds averageHold, budget;
    };
    const Case cases[] = {
        {microseconds(0), microseconds(50)},      // nothing known yet: the least
        {microseconds(10), microseconds(50)},     // a quick hold: still the least
        {microseconds(55), microseconds(220)},    // a loopback round trip: four of them
        {microseconds(400), microseconds(1600)},  // a controller on the local network
        {microseconds(600), microseconds(2000)},  // capped
        {microseconds(1000), microseconds(2000)}, // the longest hold spun for
        {microseconds(1001), microseconds(50)},   // longer: asleep, waking costs little beside it
        {microseconds(250000), microseconds(50)}, // a silent server
    };
    for (const Case& c : cases)
        EXPECT_EQ(vantor::core::spinBudget(c.averageHold), c.budget) << c.averageHold.count() << " us";
}

TEST(FairLockDecisions, TheAverageHoldMovesAnEighthOfTheWayToEachNewHold)
{
    using std::chrono::microseconds;
    EXPECT_EQ(vantor::core::averageAfter(microseconds(100), microseconds(100)), microseconds(100));
    EXPECT_EQ(vantor::core::averageAfter(microseconds(100), microseconds(900)), microseconds(200));
    EXPECT_EQ(vantor::core::averageAfter(microseconds(900), microseconds(100)), microseconds(800));
}

TEST(FairLockDecisions, AHandOffIsLateWhenItTookLongerThanAWakeUp)
{
    using std::chrono::microseconds;
    EXPECT_FALSE(vantor::core::lateHandOff(microseconds(0)));
    EXPECT_FALSE(vantor::core::lateHandOff(microseconds(40))); // a sleeper's wake-up
    EXPECT_FALSE(vantor::core::lateHandOff(microseconds(100)));
    EXPECT_TRUE(vantor::core::lateHandOff(microseconds(101)));
    EXPECT_TRUE(vantor::core::lateHandOff(microseconds(3000))); // a busy program's time slice
}

TEST(FairLockDecisions, ASleepSpellDoublesAfterAFailedTryAndIsShortAfterSpinningWentWell)
{
    using std::chrono::milliseconds;
    struct Case {
        milliseconds before;
        std::uint64_t promptSpins;
        milliseconds spell;
    };
    const Case cases[] = {
        {milliseconds(0), 1000, milliseconds(10)},    // the first
        {milliseconds(0), 0, milliseconds(10)},       // never shorter than the least
        {milliseconds(10), 0, milliseconds(20)},      // the try after it failed at once
        {milliseconds(80), 999, milliseconds(160)},   // it failed soon
        {milliseconds(640), 3, milliseconds(1000)},   // capped
        {milliseconds(1000), 0, milliseconds(1000)},  // a machine that stays busy
        {milliseconds(1000), 1000, milliseconds(10)}, // spinning went well for a while
    };
    for (const Case& c : cases)
        EXPECT_EQ(vantor::core::sleepSpellAfter(c.before, c.promptSpins), c.spell)
            << c.before.count() << " ms, " << c.promptSpins << " prompt";
}

TEST(SleepSpells, ALateSpinSendsTheNextOwnersToSleepUntilTheSpellEnds)
{
    using std::chrono::milliseconds;
    constexpr bool kLate = true, kPrompt = false;
    SleepSpells spells;
    const SpinClock::time_point t0 = SpinClock::now();
    EXPECT_FALSE(spells.asleep(t0));
    spells.spun(kPrompt, t0);
    EXPECT_FALSE(spells.asleep(t0));
    spells.spun(kLate, t0);
    EXPECT_TRUE(spells.asleep(t0));
    EXPECT_TRUE(spells.asleep(t0 + milliseconds(9)));
    EXPECT_FALSE(spells.asleep(t0 + milliseconds(10))) << "the first spell is the least";
    // A spinner that was spinning already when the spell began, late: it
    // neither lengthens the spell nor counts as a failed try.
    spells.spun(kLate, t0 + milliseconds(2));
    EXPECT_FALSE(spells.asleep(t0 + milliseconds(10)));
    // The try after the spell fails at once: the next spell is twice as long.
    const SpinClock::time_point t1 = t0 + milliseconds(10);
    spells.spun(kLate, t1);
    EXPECT_TRUE(spells.asleep(t1 + milliseconds(19)));
    EXPECT_FALSE(spells.asleep(t1 + milliseconds(20)));
    // Spinning goes well long enough: the next spell is the least again.
    const SpinClock::time_point t2 = t1 + milliseconds(20);
    for (std::uint64_t k = 0; k < vantor::core::kPromptSpinsTrusted; ++k)
        spells.spun(kPrompt, t2);
    EXPECT_FALSE(spells.asleep(t2));
    spells.spun(kLate, t2);
    EXPECT_TRUE(spells.asleep(t2 + milliseconds(9)));
    EXPECT_FALSE(spells.asleep(t2 + milliseconds(10)));
    EXPECT_EQ(spells.spells(), 3u);
}

// Threads that ask for the lock one after the other, each once the one
// before is waiting, while the test holds it: they must take it in the
// order they asked.
struct OrderCase {
    const char* name;
    int threads;
    std::chrono::milliseconds firstHold; // long: the next in line stops spinning and sleeps
    std::chrono::microseconds eachHold;
    bool spell; // the next owners sleep instead of spinning
};

// Keeps the lock's next owners asleep for the test's length.
void sleepNextOwners(FairLock& lock) { lock.sleepSpells().startSpell(SpinClock::now() + std::chrono::minutes(10)); }

class FairLockOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FairLockOrder, WaitersTakeTheLockInTheOrderTheyAskedForIt)
{
    const OrderCase& c = GetParam();
    FairLock lock;
    if (c.spell)
        sleepNextOwners(lock);
    std::vector<int> order;
    std::vector<std::thread> threads;
    lock.lock();
    for (int k = 0; k < c.threads; ++k) {
        threads.emplace_back([&, k] {
            lock.lock();
            order.push_back(k);
            std::this_thread::sleep_for(c.eachHold);
            lock.unlock();
        });
        ASSERT_TRUE(testsupport::waitUntil(5s, [&] { return lock.waiting() == static_cast<std::uint64_t>(k + 1); }));
    }
    std::this_thread::sleep_for(c.firstHold);
    lock.unlock();
    for (std::thread& t : threads)
        t.join();
    std::vector<int> expected;
    for (int k = 0; k < c.threads; ++k)
        expected.push_back(k);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(lock.waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FairLockOrder,
    ::testing::Values(OrderCase{"two", 2, 0ms, 0us, false}, OrderCase{"sixteen", 16, 0ms, 0us, false},
                      // more sleepers than the lock has slots: some share one
                      OrderCase{"seventy", 70, 0ms, 0us, false},
                      // every spinner runs out of patience and sleeps before its turn
                      OrderCase{"long holds", 8, 20ms, 3000us, false}, OrderCase{"two asleep", 2, 0ms, 0us, true},
                      OrderCase{"sixteen asleep", 16, 0ms, 0us, true}, OrderCase{"seventy asleep", 70, 0ms, 0us, true}),
    [](const ::testing::TestParamInfo<OrderCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

class FairLockSpinningOrAsleep : public ::testing::TestWithParam<bool> {};

TEST_P(FairLockSpinningOrAsleep, OneHolderAtATimeAmongManyThreadsAndEveryTurnComes)
{
    constexpr int kThreads = 16;
    constexpr int kTurns = 2000;
    FairLock lock;
    if (GetParam())
        sleepNextOwners(lock);
    long counter = 0; // not atomic: the lock alone guards it
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < kTurns; ++k) {
                std::lock_guard<FairLock> hold(lock);
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++counter;
                inside.fetch_sub(1);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kTurns);
}

TEST_P(FairLockSpinningOrAsleep, AThreadThatComesBackAtOnceNeverPassesOneAlreadyWaiting)
{
    FairLock lock;
    if (GetParam())
        sleepNextOwners(lock);
    // Turns the looping thread took while the other one had asked too.
    std::atomic<long> takenBeforeTheOther{0};
    std::atomic<bool> running{true};
    std::thread looping([&] {
        while (running) {
            std::lock_guard<FairLock> hold(lock);
            if (lock.waiting() > 0)
                ++takenBeforeTheOther;
        }
    });
    long mostPassed = 0;
    for (int k = 0; k < 300; ++k) {
        lock.lock();
        // The looping thread may have asked just before this one (its turn
        // comes first), and may have taken the lock just before this one
        // asked, and seen it asking: two at most.
        mostPassed = std::max(mostPassed, takenBeforeTheOther.exchange(0));
        lock.unlock();
    }
    running = false;
    looping.join();
    EXPECT_LE(mostPassed, 2);
}

INSTANTIATE_TEST_SUITE_P(NextOwners, FairLockSpinningOrAsleep, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "asleep" : "spinning");
                         });

// Threads queued behind the caller, who holds `lock`, one after the other:
// each takes the lock once and holds it a little, so that every release
// finds the others asleep again.
std::vector<std::thread> queueSleepers(FairLock& lock, int count)
{
    std::vector<std::thread> threads;
    for (int k = 0; k < count; ++k) {
        threads.emplace_back([&lock] {
            lock.lock();
            std::this_thread::sleep_for(300us);
            lock.unlock();
        });
        if (!testsupport::waitUntil(5s, [&] { return lock.waiting() == static_cast<std::uint64_t>(k + 1); }))
            ADD_FAILURE() << "thread " << k << " did not queue";
    }
    return threads;
}

TEST(FairLock, AReleaseWakesTheOneAfterNextNotEverySleeper)
{
    constexpr int kSleepers = 16;
    FairLock lock;
    lock.lock();
    std::vector<std::thread> threads = queueSleepers(lock, kSleepers);
    // Long enough for the next in line to stop spinning: everyone sleeps.
    std::this_thread::sleep_for(20ms);
    const std::uint64_t before = lock.wakeUps();
    lock.unlock();
    for (std::thread& t : threads)
        t.join();
    // Each of the 17 releases wakes the next owner if it sleeps and the one
    // after it, 34 at most (a spurious wake-up aside); waking every sleeper
    // at each release takes 136.
    EXPECT_LE(lock.wakeUps() - before, 3u * (kSleepers + 1));
}

TEST(FairLock, InASleepSpellAReleaseWakesTheNextOwnerOnly)
{
    constexpr int kSleepers = 16;
    FairLock lock;
    sleepNextOwners(lock);
    lock.lock();
    std::vector<std::thread> threads = queueSleepers(lock, kSleepers);
    const std::uint64_t before = lock.wakeUps();
    lock.unlock();
    for (std::thread& t : threads)
        t.join();
    // One wake-up per release (a spurious one aside); waking the one after
    // next too would take twice as many.
    EXPECT_LE(lock.wakeUps() - before, kSleepers + 4u);
}

TEST(FairLock, InASleepSpellTheNextOwnerSleepsThroughTheHold)
{
    // Two threads taking turns, each holding the lock for a while that the
    // next in line would spin through: in a spell it sleeps instead, and
    // every hand-off is a wake-up.
    constexpr int kTurns = 300;
    FairLock lock;
    sleepNextOwners(lock);
    const std::uint64_t handOffs = lock.handOffs(), wakeUps = lock.wakeUps();
    // Both start together, and hold the lock busy: a sleep that short may
    // not sleep at all on some systems, and one thread would then make all
    // its turns before the other asks once.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < 2) {
            }
            for (int k = 0; k < kTurns; ++k) {
                std::lock_guard<FairLock> hold(lock);
                for (const auto end = SpinClock::now() + 300us; SpinClock::now() < end;) {
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    const std::uint64_t made = lock.handOffs() - handOffs;
    EXPECT_GT(made, static_cast<std::uint64_t>(kTurns));
    EXPECT_GE(lock.wakeUps() - wakeUps, made / 2) << made << " hand-offs";
}

TEST(FairLock, AHandOffIsTimedFromTheReleaseThatMadeItsOwner)
{
    FairLock lock;
    SpinClock::time_point releasing, taken;
    lock.lock();
    std::thread next([&] {
        lock.lock();
        taken = SpinClock::now();
        lock.unlock();
    });
    ASSERT_TRUE(testsupport::waitUntil(5s, [&] { return lock.waiting() == 1; }));
    std::this_thread::sleep_for(5ms);
    releasing = SpinClock::now();
    lock.unlock();
    next.join();
    ASSERT_EQ(lock.handOffs(), 1u);
    EXPECT_GE(lock.handOffTime(), SpinClock::duration::zero());
    EXPECT_LE(lock.handOffTime(), taken - releasing);
}

TEST(FairLock, ASpinnerThatHasNoCoreWhenTheLockComesFreeStartsASpell)
{
    // More busy threads than cores: the next in line, spinning, is often
    // without a core when the lock is released, and takes it late.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    FairLock lock;
    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    for (unsigned k = 0; k < 2 * cores; ++k)
        busy.emplace_back([&] {
            while (!done.load(std::memory_order_relaxed)) {
            }
        });
    std::vector<std::thread> turns;
    for (int t = 0; t < 2; ++t)
        turns.emplace_back([&] {
            const auto until = SpinClock::now() + 10s;
            while (lock.sleepSpells().spells() == 0 && SpinClock::now() < until) {
                std::lock_guard<FairLock> hold(lock);
                for (const auto end = SpinClock::now() + 20us; SpinClock::now() < end;) {
                }
            }
        });
    for (std::thread& t : turns)
        t.join();
    done = true;
    for (std::thread& t : busy)
        t.join();
    EXPECT_GT(lock.sleepSpells().spells(), 0u) << lock.lateHandOffs() << " late of " << lock.handOffs();
}

} // namespace
