// A lock that is taken in the order it was asked for (a ticket lock). The
// library-wide exchange lock is one: with a plain mutex, a thread that loops
// on a silent server could take it again and again ahead of a caller that
// was already waiting.
//
// A hand-off must cost next to nothing: a transaction on loopback takes
// about as long as waking a sleeping thread on another core, so a lock whose
// next owner is asleep when it is released halves the rate of every caller.
// The next in line therefore waits awake, spinning and yielding its core to
// whoever needs it (the holder, the server, with fewer cores than threads);
// everyone behind it sleeps, each on its own slot, so that a release wakes
// exactly one thread: the one after next, which then has a whole
// transaction's time to wake up and take over the spinning. A holder that
// keeps the lock much longer than a transaction usually takes (a silent
// server) sends the spinner to sleep too, and its release wakes it.
//
// Spinning only pays while the spinner has a core. When other programs keep
// every core busy, a spinner that yields waits out their whole time slice
// (milliseconds) before it sees the lock free, and the lock falls to a few
// hundred hand-offs a second; a sleeper is woken by the release and runs
// within a wake-up. So the new owner measures how long after the release it
// took the lock: a spinner that took it late sends the next owners to sleep
// for a spell, after which spinning is tried again. Spells that follow each
// other with little prompt spinning between them grow, so that a machine
// that stays busy pays for a failed try only now and then.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vantor::core {

// Where a ticket stands while another one is served.
enum class Turn {
    Mine,  // it is served: the lock is taken
    Next,  // it is served next: wait awake
    Later, // others come first: sleep until it is next
};

// Tickets wrap around; only their distance counts.
constexpr Turn turnOf(std::uint64_t ticket, std::uint64_t serving)
{
    const std::uint64_t ahead = ticket - serving;
    return ahead == 0 ? Turn::Mine : ahead == 1 ? Turn::Next : Turn::Later;
}

// How long the next in line spins before it sleeps, from the average time
// the lock has been held. It spins through a few holds, so that it is awake
// when the lock comes free. A lock held for longer than a wake-up matters
// (a millisecond and more: a distant controller, a silent one) is waited for
// asleep: waking then costs little beside the hold, and a spinning core
// would be spent for nothing.
using SpinClock = std::chrono::steady_clock;
constexpr SpinClock::duration kLeastSpin = std::chrono::microseconds(50);
constexpr SpinClock::duration kMostSpin = std::chrono::milliseconds(2);
constexpr SpinClock::duration kLongHold = std::chrono::milliseconds(1);
constexpr int kSpinHolds = 4;

constexpr SpinClock::duration spinBudget(SpinClock::duration averageHold)
{
    if (averageHold > kLongHold)
        return kLeastSpin;
    const SpinClock::duration budget = kSpinHolds * averageHold;
    return budget < kLeastSpin ? kLeastSpin : budget > kMostSpin ? kMostSpin : budget;
}

// The average hold after one more hold: a moving average over about the
// last eight, so that one slow transaction does not send the spinner to
// sleep for good, nor one quick one keep it spinning.
constexpr SpinClock::duration averageAfter(SpinClock::duration average, SpinClock::duration hold)
{
    return average + (hold - average) / 8;
}

// A hand-off is late when the new owner takes the lock longer than this
// after its release: longer than waking a sleeper takes, far shorter than
// the time slice of a program that keeps a core busy.
constexpr SpinClock::duration kLateHandOff = std::chrono::microseconds(100);

constexpr bool lateHandOff(SpinClock::duration sinceRelease) { return sinceRelease > kLateHandOff; }

// How long the next owners sleep after a late spinning hand-off, from the
// spell before and the prompt spinning hand-offs since it ended: a spell
// that follows spinning which went well is the shortest, one that follows
// a failed try is twice the one before, up to a second.
constexpr SpinClock::duration kLeastSleepSpell = std::chrono::milliseconds(10);
constexpr SpinClock::duration kMostSleepSpell = std::chrono::seconds(1);
constexpr std::uint64_t kPromptSpinsTrusted = 1000;

constexpr SpinClock::duration sleepSpellAfter(SpinClock::duration spellBefore, std::uint64_t promptSpinsSince)
{
    if (promptSpinsSince >= kPromptSpinsTrusted)
        return kLeastSleepSpell;
    const SpinClock::duration doubled = 2 * spellBefore;
    return doubled < kLeastSleepSpell ? kLeastSleepSpell : doubled > kMostSleepSpell ? kMostSleepSpell : doubled;
}

// Time points kept in atomics, as counts of the clock's ticks.
constexpr SpinClock::rep ticksOf(SpinClock::time_point t) { return t.time_since_epoch().count(); }
constexpr SpinClock::time_point timeOf(SpinClock::rep ticks)
{
    return SpinClock::time_point(SpinClock::duration(ticks));
}

// Whether the next owners spin or sleep. Told of every hand-off to a
// spinner by the new owner, holding the lock; asked by the next in line and
// by a release. The spell's length is not forgotten with time: after a
// quiet hour, a late spin before a thousand prompt ones doubles it still.
class SleepSpells {
public:
    // A hand-off to a spinner, late or not. A spinner that was already
    // spinning when a spell began counts neither way.
    void spun(bool late, SpinClock::time_point now);
    // Called by spun(), and by the tests to start a spell by hand.
    void startSpell(SpinClock::time_point end);
    bool asleep(SpinClock::time_point now) const { return now < timeOf(end_.load(std::memory_order_relaxed)); }
    std::uint64_t spells() const { return spells_.load(std::memory_order_relaxed); }

private:
    std::atomic<SpinClock::rep> end_{ticksOf(SpinClock::time_point::min())};
    std::atomic<std::uint64_t> spells_{0};
    // Changed by the holder only.
    SpinClock::duration spell_{0};
    std::uint64_t promptSpins_ = kPromptSpinsTrusted;
};

class FairLock {
public:
    void lock();
    void unlock();

    // Threads that have asked for the lock and not yet taken it.
    std::uint64_t waiting() const;
    // Times a sleeping thread has woken, for the tests: a release wakes one
    // thread, two when the next owner fell asleep, never every sleeper.
    std::uint64_t wakeUps() const { return wakeUps_.load(std::memory_order_relaxed); }
    // For the benchmark: waits that ended in taking the lock, and those of
    // them that took it late.
    std::uint64_t handOffs() const { return handOffs_.load(std::memory_order_relaxed); }
    std::uint64_t lateHandOffs() const { return lateHandOffs_.load(std::memory_order_relaxed); }
    // The time from a release to its take, summed over the hand-offs.
    SpinClock::duration handOffTime() const
    {
        return SpinClock::duration(handOffTime_.load(std::memory_order_relaxed));
    }
    // When the next owners sleep instead of spinning.
    SleepSpells& sleepSpells() { return sleepSpells_; }

private:
    // Sleepers of ticket t wait on slot t % kSlots. With more sleepers than
    // slots, two of them share a slot: both wake, and one goes back to sleep.
    static constexpr std::size_t kSlots = 64;
    struct alignas(64) Slot {
        std::mutex mutex;
        std::condition_variable woken;
        std::atomic<int> sleepers{0};
    };

    // Spins for the budget from `from`; whether the lock became the ticket's.
    bool spinUntilMine(std::uint64_t ticket, SpinClock::time_point from);
    // Sleeps until the ticket's turn is at least `until`.
    void sleepUntil(std::uint64_t ticket, Turn until);
    void wake(std::uint64_t ticket);
    Slot& slotOf(std::uint64_t ticket) { return slots_[ticket % kSlots]; }

    alignas(64) std::atomic<std::uint64_t> next_{0};
    alignas(64) std::atomic<std::uint64_t> serving_{0};
    std::atomic<std::uint64_t> wakeUps_{0};
    std::atomic<SpinClock::rep> averageHold_{std::chrono::duration_cast<SpinClock::duration>(kLeastSpin).count()};
    // Written by the holder as it releases, before serving_ moves, so that
    // the new owner reads the time of the release that made it the owner.
    std::atomic<SpinClock::rep> releasedAt_{0};
    // Written by a waiter as it takes the lock, away from the lines above,
    // which the next in line watches.
    alignas(64) std::atomic<std::uint64_t> handOffs_{0};
    std::atomic<std::uint64_t> lateHandOffs_{0};
    std::atomic<SpinClock::rep> handOffTime_{0};
    SleepSpells sleepSpells_;
    // Written and read by the holder only.
    SpinClock::time_point takenAt_{};
    std::array<Slot, kSlots> slots_{};
};

} // namespace vantor::core
