#pragma once

#include <atomic>
#include <thread>

namespace marrow
{
// Guards something a real-time thread uses in each of its cycles (a set of
// ports, a buffer) while another thread may take it away, change it and give
// it back. The real-time side never waits; the other side waits until no
// cycle that saw the thing still runs before it changes it.
//
//   real-time side, each cycle:  if (guard.enter()) { use it; }  guard.leave();
//   the other side:              guard.retire();  change it;  guard.publish();
//
// Why it holds: enter stores `busy`, then loads `live`; retire stores `live`
// false, then loads `busy` (all sequentially consistent, so one total order).
// Either the cycle's load comes after retire's store and sees false, leaving
// the thing alone, or retire's load comes after the cycle's store and sees it
// busy, waiting for leave. Whatever publish's side wrote before it reaches
// every cycle that then sees `live` true; whatever a cycle read is done
// before its leave, which retire's wait sees. One real-time thread only.
class CycleGuard
{
public:
    // Real-time side: opens a cycle; true when the thing may be used in it.
    bool enter() noexcept
    {
        busy.store(true);
        return live.load();
    }
    // Real-time side: the cycle is done with it.
    void leave() noexcept { busy.store(false); }

    // The other side: out of the cycles once this returns.
    void retire() noexcept
    {
        live.store(false);
        while (busy.load())
            std::this_thread::yield();
    }
    // The other side: back in the cycles from the next one on.
    void publish() noexcept { live.store(true); }

    // Out of the cycles when the real-time thread runs none any more (its
    // client stopped, or its server is gone): nothing to wait for, and a
    // cycle cut short by the server's end would leave `busy` set for good.
    void retireStopped() noexcept
    {
        live.store(false);
        busy.store(false);
    }

private:
    std::atomic<bool> live{false};
    std::atomic<bool> busy{false};
};
} // namespace marrow
