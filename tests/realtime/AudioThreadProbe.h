#pragma once

// Counts, per thread, the heap allocations (every malloc-family call, which
// includes operator new), the frees of memory (free of anything but a null
// pointer, which includes operator delete) and the mutex locks
// (pthread_mutex_lock and trylock, which std::mutex and
// juce::CriticalSection use) the thread makes.
// The counting functions are defined in AudioThreadProbe.cpp, which replaces
// the C library's allocator entry points and the mutex lock for the whole
// test program.

namespace rttest
{
struct ThreadCounts
{
    long allocations = 0;
    long locks = 0;
    long frees = 0;
};

// False in sanitizer builds, where the sanitizer owns the allocator.
bool probeInstalled() noexcept;

// What the calling thread has done so far.
ThreadCounts countsOfThisThread() noexcept;
} // namespace rttest
