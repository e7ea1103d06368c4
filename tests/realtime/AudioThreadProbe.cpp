/*
 * Wraps the C library's allocation and mutex functions so that a test can see what a stretch of
 * code does on its own thread. The wrappers add to thread-local counters, which need no
 * synchronisation, and pass the work on: the allocator through glibc's internal names, the mutex
 * calls through pointers looked up with dlsym. The counters only grow, so a caller takes a
 * snapshot before and after the stretch and subtracts.
 */
#include "AudioThreadProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// With 0 the wrappers are left out and the counters stay at zero, so a test must ask
// probeInstalled() before it trusts a count.
#define TAVRO_PROBE_INSTALLED 0
#else
#define TAVRO_PROBE_INSTALLED 1
#endif

namespace
{
// Static TLS in the executable: reading it never allocates.
thread_local long allocationCount __attribute__((tls_model("initial-exec"))) = 0;
thread_local long lockCount __attribute__((tls_model("initial-exec"))) = 0;
thread_local long freeCount __attribute__((tls_model("initial-exec"))) = 0;
} // namespace

namespace rttest
{
bool probeInstalled() noexcept
{
    return TAVRO_PROBE_INSTALLED != 0;
}

ThreadCounts countsOfThisThread() noexcept
{
    return {allocationCount, lockCount, freeCount};
}
} // namespace rttest

#if TAVRO_PROBE_INSTALLED

// glibc's own allocator under its internal names; defining the public names
// here puts every allocation of the process through these counters.
extern "C"
{
    void* __libc_malloc(std::size_t size) noexcept;
    void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
    void* __libc_realloc(void* memory, std::size_t size) noexcept;
    void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
    void __libc_free(void* memory) noexcept;

    void* malloc(std::size_t size) noexcept
    {
        ++allocationCount;
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size) noexcept
    {
        ++allocationCount;
        return __libc_calloc(count, size);
    }

    void* realloc(void* memory, std::size_t size) noexcept
    {
        // One allocation and no free, even when the old block is released, since that happens
        // inside glibc.
        ++allocationCount;
        return __libc_realloc(memory, size);
    }

    void* memalign(std::size_t alignment, std::size_t size) noexcept
    {
        ++allocationCount;
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
    {
        ++allocationCount;
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
    {
        ++allocationCount;
        // The alignment must be a power of two: 24 & 23 is 16, refused; 16 & 15 is 0, accepted.
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* memory = __libc_memalign(alignment, size);
        if (memory == nullptr)
            return 12; // ENOMEM
        *result = memory;
        return 0;
    }

    void free(void* memory) noexcept
    {
        if (memory != nullptr)
            ++freeCount;
        __libc_free(memory);
    }
}

namespace
{
using LockFunction = int (*)(pthread_mutex_t*);

LockFunction resolve(const char* name)
{
    // RTLD_NEXT skips the definitions below; finding those instead would make them call themselves
    // forever.
    return reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
}

// Resolved before main; the lazy path covers locks taken earlier.
LockFunction realLock = resolve("pthread_mutex_lock");
LockFunction realTryLock = resolve("pthread_mutex_trylock");
} // namespace

extern "C"
{
    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        ++lockCount;
        if (realLock == nullptr)
            realLock = resolve("pthread_mutex_lock");
        return realLock(mutex);
    }

    int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
    {
        // Counts the attempt, whether or not the mutex is obtained.
        ++lockCount;
        if (realTryLock == nullptr)
            realTryLock = resolve("pthread_mutex_trylock");
        return realTryLock(mutex);
    }
}

#endif
