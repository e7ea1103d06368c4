#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace tavrotest
{
// A disk that fills up, for the life of the object: the process may write no
// file beyond `bytes` (RLIMIT_FSIZE), so a longer write comes up short and
// the next one fails with EFBIG, as writes to a full disk fail with ENOSPC.
// SIGXFSZ, which would end the process, is ignored meanwhile. Each test runs
// in a process of its own, so nothing else is limited.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = SIG_DFL;
};

// What the process writes to standard error for the life of the object, read
// through a pipe (GoogleTest's capture writes to a file, which the file size
// limit would cut). For a few lines only: the pipe holds 64 KiB.
class StderrPipe
{
public:
    StderrPipe()
    {
        std::cerr.flush();
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        EXPECT_EQ(::pipe(ends), 0);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
    }

    ~StderrPipe() { take(); }

    StderrPipe(const StderrPipe&) = delete;
    StderrPipe& operator=(const StderrPipe&) = delete;

    // Puts standard error back and returns what came.
    std::string take()
    {
        if (saved < 0)
            return text;
        std::cerr.flush();
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
        char chunk[4096];
        for (ssize_t got; (got = ::read(ends[0], chunk, sizeof(chunk))) > 0;)
            text.append(chunk, static_cast<std::size_t>(got));
        ::close(ends[0]);
        return text;
    }

private:
    int ends[2] = {-1, -1};
    int saved = -1;
    std::string text;
};
} // namespace tavrotest
