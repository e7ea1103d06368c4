#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavrotest
{
// The release-information server of tests/panel/release_server.py, on
// 127.0.0.1 and on ::1 (each on a port the system picked), serving the documents a test puts
// in it and misbehaving where the path asks (see the script). Stopped with
// the object.
class ReleaseServer
{
public:
    ReleaseServer()
    {
        // libcurl would hand loopback requests to a proxy named in the
        // environment.
        ::setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost,::1", 1);
        (folder / "documents").createDirectory();

        int ends[2];
        if (::pipe(ends) != 0)
            return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&files, ends[0]);
        std::string python = TAVRO_SYSTEM_PYTHON;
        std::string script = TAVRO_SOURCE_DIR "/tests/panel/release_server.py";
        std::string documents = (folder / "documents").getFullPathName().toStdString();
        std::string log = logFile().getFullPathName().toStdString();
        char* arguments[] = {python.data(), script.data(), documents.data(), log.data(), nullptr};
        if (::posix_spawn(&pid, python.c_str(), &files, nullptr, arguments, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&files);
        ::close(ends[1]);

        std::string line;
        char c;
        while (pid > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(ends[0]);
        port = std::atoi(line.c_str());
        const auto blank = line.find(' ');
        port6 = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
        EXPECT_GT(port, 0) << "release_server.py did not start";
    }

    ~ReleaseServer()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    ReleaseServer(const ReleaseServer&) = delete;
    ReleaseServer& operator=(const ReleaseServer&) = delete;

    bool running() const { return port > 0; }

    // Puts a document under `name`.
    void serve(const juce::String& name, const std::string& content)
    {
        (folder / "documents").getChildFile(name).replaceWithData(content.data(), content.size());
    }

    juce::String url(const juce::String& path) const { return "http://127.0.0.1:" + juce::String(port) + path; }

    // The same server under other names: "localhost" and the IPv6 loopback
    // address (empty where the system has none).
    juce::String localhostUrl(const juce::String& path) const
    {
        return "http://localhost:" + juce::String(port) + path;
    }
    juce::String ipv6Url(const juce::String& path) const
    {
        return port6 > 0 ? "http://[::1]:" + juce::String(port6) + path : juce::String();
    }

    // The path of a redirect to `address`.
    static juce::String redirectTo(const juce::String& address)
    {
        return "/to/" + juce::URL::addEscapeChars(address, false);
    }

    // The release-page prefix for this server's addresses.
    juce::String pagePrefix() const { return url("/r/"); }

    // A release document naming `version` at `address`.
    static std::string document(const juce::String& version, const juce::String& address)
    {
        return R"({"Tavro": {"version": ")" + version.toStdString() + R"(", "url": ")" + address.toStdString()
               + R"("}})";
    }

    // The requests so far: "path<TAB>X-Release-Probe header" each, the path
    // preceded by "[::1]" for requests to the IPv6 address.
    juce::StringArray requests() const
    {
        juce::StringArray lines;
        lines.addLines(logFile().loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

private:
    juce::File logFile() const { return folder / "requests.log"; }

    TempFolder folder;
    pid_t pid = -1;
    int port = 0;
    int port6 = 0;
};
} // namespace tavrotest
