#include "vantor/core/fair_lock.h"

#include <thread>

namespace vantor::core {

namespace {

// Looks between yields: a yield gives the core away when others need it and
// costs little when nobody does.
constexpr int kLooksPerYield = 16;
// The clock is read once every this many looks.
constexpr int kLooksPerClockRead = 64;

} // namespace

void SleepSpells::spun(bool late, SpinClock::time_point now)
{
    if (asleep(now))
        return;
    if (!late) {
        ++promptSpins_;
        return;
    }
    spell_ = sleepSpellAfter(spell_, promptSpins_);
    promptSpins_ = 0;
    startSpell(now + spell_);
}

void SleepSpells::startSpell(SpinClock::time_point end)
{
    end_.store(ticksOf(end), std::memory_order_relaxed);
    spells_.fetch_add(1, std::memory_order_relaxed);
}

void FairLock::lock()
{
    const std::uint64_t ticket = next_.fetch_add(1);
    bool waited = false;
    bool spun = false;
    for (;;) {
        const Turn turn = turnOf(ticket, serving_.load());
        if (turn == Turn::Mine)
            break;
        waited = true;
        if (turn == Turn::Later) {
            sleepUntil(ticket, Turn::Next);
            continue;
        }
        const SpinClock::time_point now = SpinClock::now();
        if (!sleepSpells_.asleep(now) && spinUntilMine(ticket, now)) {
            spun = true;
            break;
        }
        sleepUntil(ticket, Turn::Mine);
    }
    takenAt_ = SpinClock::now();
    if (!waited)
        return;
    const SpinClock::duration sinceRelease = takenAt_ - timeOf(releasedAt_.load(std::memory_order_relaxed));
    const bool late = lateHandOff(sinceRelease);
    handOffs_.fetch_add(1, std::memory_order_relaxed);
    handOffTime_.fetch_add(sinceRelease.count(), std::memory_order_relaxed);
    if (late)
        lateHandOffs_.fetch_add(1, std::memory_order_relaxed);
    if (spun)
        sleepSpells_.spun(late, takenAt_);
}

void FairLock::unlock()
{
    const SpinClock::time_point now = SpinClock::now();
    const SpinClock::duration average{averageHold_.load(std::memory_order_relaxed)};
    averageHold_.store(averageAfter(average, now - takenAt_).count(), std::memory_order_relaxed);
    releasedAt_.store(ticksOf(now), std::memory_order_relaxed);
    // Only the holder moves serving_. The next owner is spinning, or asleep
    // after a long hold or in a sleep spell; the one after it is asleep and
    // is woken to spin, unless it is to sleep on until its turn.
    const std::uint64_t served = serving_.load(std::memory_order_relaxed) + 1;
    serving_.store(served);
    wake(served);
    if (!sleepSpells_.asleep(now))
        wake(served + 1);
}

std::uint64_t FairLock::waiting() const
{
    const std::uint64_t asked = next_.load() - serving_.load();
    return asked == 0 ? 0 : asked - 1;
}

bool FairLock::spinUntilMine(std::uint64_t ticket, SpinClock::time_point from)
{
    const SpinClock::duration budget = spinBudget(SpinClock::duration(averageHold_.load(std::memory_order_relaxed)));
    const SpinClock::time_point until = from + budget;
    for (int look = 1;; ++look) {
        if (serving_.load(std::memory_order_acquire) == ticket)
            return true;
        if (look % kLooksPerYield == 0)
            std::this_thread::yield();
        if (look % kLooksPerClockRead == 0 && SpinClock::now() >= until)
            return false;
    }
}

// A sleeper counts itself in its slot before it looks at serving_, and a
// releaser moves serving_ before it looks at the count (both sequentially
// consistent): either the sleeper sees its new turn, or the releaser sees
// the sleeper and wakes it under the slot's mutex, which the sleeper holds
// from its look until it waits.
void FairLock::sleepUntil(std::uint64_t ticket, Turn until)
{
    Slot& slot = slotOf(ticket);
    std::unique_lock<std::mutex> guard(slot.mutex);
    slot.sleepers.fetch_add(1);
    const auto reached = [&] {
        const Turn turn = turnOf(ticket, serving_.load());
        return turn == Turn::Mine || (until == Turn::Next && turn == Turn::Next);
    };
    while (!reached()) {
        slot.woken.wait(guard);
        wakeUps_.fetch_add(1, std::memory_order_relaxed);
    }
    slot.sleepers.fetch_sub(1);
}

void FairLock::wake(std::uint64_t ticket)
{
    Slot& slot = slotOf(ticket);
    if (slot.sleepers.load() == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(slot.mutex);
    }
    slot.woken.notify_all();
}

} // namespace vantor::core
