#pragma once

#include <string>
#include <sys/types.h>

namespace jacktest
{
// A JACK server of the test's own: jackd with the dummy back end (no sound
// card), synchronous, without real-time scheduling. Every JACK client of the
// process, Tavro's included, talks to it through JACK_DEFAULT_SERVER, set for
// the whole process while it runs. jackd's output goes to a log in the test
// output folder. The server stops (SIGTERM) with the object, and with the
// test process if that dies first.
//
// Its name is the first free one of a small pool ("tavro-jack-0" to "-7").
// jackd2 keeps a table of eight servers for the whole machine and frees the
// entry of a server that died without stopping only when one of the same
// name starts again; names of a run's own would fill it for good. A lock
// file per name, held by the object (and inherited by jackd) from the first
// start to the end, keeps the name this server's through stop and restart.
// The Python tests take names by the same rule (tests/support/jack_pool.py).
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

    // Stops the server now (a test of the server going away); the name
    // stays this object's.
    void stop();

    // Starts it again under the same name, as a user starts JACK again;
    // true once a client could connect.
    bool restart();

    // jackd's process, for a test that ends it the hard way.
    pid_t process() const noexcept { return pid; }

private:
    void launch();

    int period;
    int sampleRate;
    std::string serverName;
    std::string log;
    pid_t pid = -1;
    int nameLock = -1;
    bool isReady = false;
};
} // namespace jacktest
