#pragma once

#include <string>
#include <sys/types.h>

namespace jacktest
{
// A JACK server of the test's own: jackd with the dummy back end (no sound
// card), synchronous, without real-time scheduling, under a name no other
// test run uses. Every JACK client of the process, Tavro's included, talks
// to it through JACK_DEFAULT_SERVER, set for the whole process while it
// runs. jackd's output goes to a log in the test output folder. The server
// stops with the object, and with the test process if that dies first.
class JackTestServer
{
public:
    JackTestServer(int period, int sampleRate = 48000);
    ~JackTestServer();

    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // True once a client could connect (waits up to ten seconds).
    bool ready() const noexcept { return isReady; }
    const std::string& name() const noexcept { return serverName; }
    const std::string& logFile() const noexcept { return log; }

    // Stops the server now (a test of the server going away).
    void stop();

    // Starts it again under the same name, as a user starts JACK again;
    // true once a client could connect.
    bool restart();

private:
    void launch();

    int period;
    int sampleRate;
    std::string serverName;
    std::string log;
    pid_t pid = -1;
    bool isReady = false;
};
} // namespace jacktest
