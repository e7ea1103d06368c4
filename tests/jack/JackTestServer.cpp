#include "JackTestServer.h"

#include "ChildProgram.h"

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace jacktest
{
namespace
{
std::string outputFolder()
{
    const char* folder = std::getenv("TAVRO_TEST_OUTPUT");
    std::string path = folder != nullptr ? folder : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(path);
    return path;
}

bool serverAnswers()
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("tavro-test-wait", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    // The server takes clients before its driver has registered the system
    // ports; until they are there, a device scan finds nothing to play to.
    const char** ports = jack_get_ports(client, "^system:playback_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    const bool driverReady = ports != nullptr && ports[0] != nullptr;
    jack_free(ports);
    jack_client_close(client);
    return driverReady;
}

void silent(const char*) {}

constexpr int poolSize = 8;

// A descriptor holding the name's lock, or -1 while another process holds it.
int holdName(const std::string& name)
{
    const int fd = open(("/dev/shm/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// A client still open when its server ends leaves its semaphore behind, and
// the next server under the name would open it again with its old count.
void removeSemaphores(const std::string& serverName)
{
    std::error_code error;
    const std::string marker = "_" + serverName + "_";
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
    {
        const auto file = entry.path().filename().string();
        if (file.rfind("jack_sem.", 0) == 0 && file.find(marker) != std::string::npos)
            std::filesystem::remove(entry.path(), error);
    }
}
} // namespace

JackTestServer::JackTestServer(int periodFrames, int rate) : period(periodFrames), sampleRate(rate)
{
    static int started = 0;
    log = outputFolder() + "/jackd-" + std::to_string(getpid()) + "-" + std::to_string(++started) + ".log";
    std::filesystem::remove(log);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    jack_set_error_function(silent);
    jack_set_info_function(silent);
    // A name whose jackd ends at once is held by a server left running
    // (or jackd cannot start at all, and every name says so in the log).
    for (int n = 0; n < poolSize; ++n)
    {
        const std::string candidate = "tavro-jack-" + std::to_string(n);
        nameLock = holdName(candidate);
        if (nameLock < 0)
            continue;
        serverName = candidate;
        launch();
        if (pid > 0)
            return;
        close(nameLock);
        nameLock = -1;
    }
    serverName.clear();
    std::ofstream(log, std::ios::app) << "no JACK server could start under any of the " << poolSize
                                      << " pool names (each is held by another test, or jackd ended at once)\n";
}

bool JackTestServer::restart()
{
    stop();
    if (nameLock < 0)
        return false;
    launch();
    return isReady;
}

void JackTestServer::launch()
{
    setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    removeSemaphores(serverName);
    const std::vector<std::string> arguments = {"jackd",
                                                "--no-realtime",
                                                "--sync",
                                                "--timeout",
                                                "10000",
                                                "--name",
                                                serverName,
                                                "-d",
                                                "dummy",
                                                "-r",
                                                std::to_string(sampleRate),
                                                "-p",
                                                std::to_string(period),
                                                "-C",
                                                "0",
                                                "-P",
                                                "2"};
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0)
    {
        // The server must not outlive a test that crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        // jackd holds the name too, until it is gone.
        fcntl(nameLock, F_SETFD, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0)
        {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execvp("jackd", argv.data());
        _exit(127);
    }
    if (pid < 0)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return;
        }
        if (serverAnswers())
        {
            isReady = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

JackTestServer::~JackTestServer()
{
    stop();
    if (nameLock >= 0)
        close(nameLock);
}

void JackTestServer::stop()
{
    if (pid <= 0)
        return;
    endChild(pid, SIGTERM);
    pid = -1;
    isReady = false;
    removeSemaphores(serverName);
}
} // namespace jacktest
