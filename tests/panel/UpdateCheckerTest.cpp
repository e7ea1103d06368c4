/*
 * Runs real update checkers against a local release server and compares what they publish, store
 * and request. A test serves documents, writes a settings file with configure(), lets check() run
 * a checker's thread to its end, then reads the published version, the settings file and the
 * server's request log. The log grows for the whole test, so loops that expect requests count from
 * a mark taken before each run, while configure() replaces the settings file each time. The clock
 * stands at one fixed value, which lets stored times be compared exactly. Two tests work
 * differently: one feeds releases to publish() by hand, the other looks at the checker shared by
 * the process.
 */
#include "panel/UpdateChecker.h"

#include "common/SettingsFile.h"
#include "panel/ReleaseServer.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// In seconds, like `hour`; a stored lastCheck is compared with the decimal text of this number.
constexpr juce::int64 now = 1'800'000'000;
constexpr juce::int64 hour = 3600;

// A checker on an update settings file of the test's own, asking the local
// release server, with the clock stopped at `now` and release pages
// recorded instead of opened.
class UpdateCheck : public ::testing::Test
{
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so no case is judged
    // without a server.
    void SetUp() override { ASSERT_TRUE(server.running()); }

    juce::File settingsFile() const { return home.path().getChildFile("Update.settings"); }

    // A fresh settings file asking `endpoint` (a path on the server, or a
    // whole address), with the server's page prefix and a probe header;
    // `more` adds to it.
    void configure(const juce::String& endpoint, const std::function<void(juce::PropertySet&)>& more = {})
    {
        // Without this, the lastCheck and cached release left by one case would reach the next,
        // whose checker would then find a check made at `now` and send no request.
        settingsFile().deleteFile();
        const auto settings = marrow::openSettingsToChange(settingsFile(), marrow::maximumUpdateSettingsBytes);
        settings->setValue("endpoint", endpoint.startsWith("/") ? server.url(endpoint) : endpoint);
        settings->setValue("releasePagePrefix", server.pagePrefix());
        settings->setValue("requestHeader", "X-Release-Probe: tavro-probe");
        // Runs after the defaults, so it can replace them too. The test is needed because calling
        // an empty std::function throws.
        if (more)
            more(*settings);
        // A failure here returns from configure() only; the calling test goes on, already marked
        // as failed.
        ASSERT_TRUE(marrow::saveSettingsFile(*settings, marrow::maximumUpdateSettingsBytes).wasOk());
    }

    // Opens the file anew on each call, so that it shows what a finished checker left on disk and
    // not the values configure() held.
    std::unique_ptr<juce::PropertiesFile> stored() const
    {
        return marrow::openSettingsToRead(settingsFile(), marrow::maximumUpdateSettingsBytes);
    }

    // The options capture the fixture, so the checker must be gone before it. Checkers held in a
    // test body's locals are, as those are destroyed before the fixture.
    std::unique_ptr<marrow::UpdateChecker> start(int startDelayMs = 0)
    {
        marrow::UpdateChecker::Options options;
        options.settingsFile = settingsFile();
        options.startDelayMs = startDelayMs;
        // Short limits let the silent and stalled answers end within seconds, far below the minute
        // that check() is ready to wait.
        options.connectionTimeoutMs = 1000;
        options.transferDeadlineMs = 5000;
        options.now = [] { return now; };
        options.openAddress = [this](const juce::String& address) {
            opened.add(address);
            return true;
        };
        return std::make_unique<marrow::UpdateChecker>(std::move(options));
    }

    // Starts a checker and lets its thread run to its end.
    std::unique_ptr<marrow::UpdateChecker> check()
    {
        auto checker = start();
        // The minute is a bound for a check that hangs, not a pause: the wait ends as soon as the
        // thread does.
        EXPECT_TRUE(checker->waitForThreadToExit(60000)) << "the check did not end";
        return checker;
    }

    // Puts the text after the prefix unchecked, so page("1 5") gives an address with a space in it
    // for the cases that need a bad one.
    juce::String page(const juce::String& version) const { return server.pagePrefix() + version; }

    tavrotest::TemporaryHome home;
    tavrotest::ReleaseServer server;
    juce::StringArray opened;
};
} // namespace

TEST_F(UpdateCheck, WhatTheEndpointAnswers)
{
    using tavrotest::ReleaseServer;
    server.serve("newer", ReleaseServer::document("1.4.10", page("1.4.10")));
    server.serve("same", ReleaseServer::document("1.4.7.0", page("1.4.7.0")));
    server.serve("letters", ReleaseServer::document("1.5b", page("1.5b")));
    server.serve("long", ReleaseServer::document(std::string(33, '9'), page("9")));
    server.serve("space", ReleaseServer::document("1.5", page("1 5")));
    // Well-formed https, but outside the releasePagePrefix that configure() stores.
    server.serve("foreign", ReleaseServer::document("1.5", "https://elsewhere.test/r/1.5"));
    // Complete JSON that offers 1.5 after 70,000 characters of padding, so its size is what has to
    // get it refused.
    server.serve("oversize", R"({"pad": ")" + std::string(70000, 'x') + R"(", "Tavro": {"version": "1.5", "url": ")"
                                 + page("1.5").toStdString() + R"("}})");
    server.serve("malformed", R"({"Tavro": {"version": "1.5", "url": )");

    struct Case
    {
        const char* path;
        const char* published; // the newer version offered afterwards
        const char* cached;    // the version cached afterwards
        int requests;          // how many reached the server
    };
    // Every hop counts as a request: two redirects and the document make 3. With three redirects
    // the count is also 3, the endpoint and two followed hops, and the document is never reached.
    const Case cases[] = {
        {"/doc/newer", "1.4.10", "1.4.10", 1},
        {"/doc/same", "", "1.4.7.0", 1}, // valid, cached, but not newer
        {"/doc/letters", "", "", 1},
        {"/doc/long", "", "", 1},
        {"/doc/space", "", "", 1},
        {"/doc/foreign", "", "", 1},
        {"/doc/oversize", "", "", 1},
        {"/doc/malformed", "", "", 1},
        {"/status/404/newer", "", "", 1},
        {"/status/500/newer", "", "", 1},
        {"/redirect/2/newer", "1.4.10", "1.4.10", 3},
        {"/redirect/3/newer", "", "", 3}, // the third redirect is not followed
        {"/loop", "", "", 3},
        {"/silent", "", "", 1},      // the time-out ends it
        {"/stall/newer", "", "", 1}, // half a body, then nothing
        {"/short/newer", "", "", 1}, // half a body, then the connection closes
    };
    for (const auto& c : cases)
    {
        configure(c.path);
        const int before = server.requests().size();
        const auto checker = check();

        EXPECT_EQ(checker->newerVersion(), c.published) << c.path;
        // A new checker starts at generation 0 and moves to 1 when it publishes a release; an
        // answer that offers nothing leaves it at 0.
        EXPECT_EQ(checker->resultGeneration(), juce::String(c.published).isEmpty() ? 0 : 1) << c.path;
        const auto settings = stored();
        ASSERT_NE(settings, nullptr) << c.path;
        // Stored after failures as well, so an endpoint that is down is not asked again by the
        // next checker that starts.
        EXPECT_EQ(settings->getValue("lastCheck"), juce::String(now)) << c.path;
        EXPECT_EQ(settings->getValue("cachedVersion"), c.cached) << c.path;
        if (juce::String(c.cached).isNotEmpty())
        {
            EXPECT_EQ(settings->getValue("cachedAddress"), page(c.cached)) << c.path;
        }

        const auto requests = server.requests();
        // Fatal, because the loop below reads the entries this count vouches for. It expects the
        // probe header on each request, redirect hops included.
        ASSERT_EQ(requests.size() - before, c.requests) << c.path;
        for (int index = before; index < requests.size(); ++index)
            EXPECT_TRUE(requests[index].endsWith("\ttavro-probe")) << c.path << ": " << requests[index];
    }
}

// The first two cases lie on either side of 24 hours: 1,799,917,200 is too recent to ask again,
// 1,799,910,000 is old enough. A time ahead of the clock or text that is no number must not hold
// the check back.
TEST_F(UpdateCheck, AtMostOnceADay)
{
    server.serve("newer", tavrotest::ReleaseServer::document("1.4.10", page("1.4.10")));
    struct Case
    {
        const char* name;
        juce::String lastCheck; // empty: none stored
        bool asks;
    };
    const Case cases[] = {
        {"23 hours ago", juce::String(now - 23 * hour), false},
        {"25 hours ago", juce::String(now - 25 * hour), true},
        {"in the future", juce::String(now + hour), true},
        {"never", {}, true},
        {"not a number", "soon", true},
    };
    for (const auto& c : cases)
    {
        configure("/doc/newer", [&](juce::PropertySet& settings) {
            // Leaves the key out altogether for "never", rather than storing an empty value.
            if (c.lastCheck.isNotEmpty())
                settings.setValue("lastCheck", c.lastCheck);
        });
        const int before = server.requests().size();
        const auto checker = check();

        EXPECT_EQ(server.requests().size() - before, c.asks ? 1 : 0) << c.name;
        // A checker that does not ask must leave the old time alone; moving it forward on each
        // start would put the next request off again and again.
        EXPECT_EQ(stored()->getValue("lastCheck"), c.asks ? juce::String(now) : c.lastCheck) << c.name;
        EXPECT_EQ(checker->newerVersion(), c.asks ? "1.4.10" : "") << c.name;
    }
}

// The server answers 500, so what is published can come only from the cache. The failure must not
// wipe the cached version, even one that is no longer newer, and it still counts as the day's
// check.
TEST_F(UpdateCheck, TheCachedReleaseIsOfferedWhenTheRequestFails)
{
    struct Case
    {
        const char* cached;
        const char* published;
        int generation;
    };
    // A cached release the program has caught up with is offered no more.
    const Case cases[] = {{"1.5", "1.5", 1}, {"1.4.7", "", 0}};
    for (const auto& c : cases)
    {
        configure("/status/500/none", [&](juce::PropertySet& settings) {
            settings.setValue("cachedVersion", c.cached);
            settings.setValue("cachedAddress", page(c.cached));
        });
        const auto checker = check();

        EXPECT_EQ(checker->newerVersion(), c.published) << c.cached;
        EXPECT_EQ(checker->resultGeneration(), c.generation) << c.cached;
        EXPECT_EQ(stored()->getValue("cachedVersion"), c.cached) << c.cached;
        EXPECT_EQ(stored()->getValue("lastCheck"), juce::String(now)) << c.cached;
    }
}

// A newer release is ready on the server, so a checker that did run would change the file and show
// up in the request log.
TEST_F(UpdateCheck, ACheckerGoneWithinItsFirstSecondsTouchesNothing)
{
    server.serve("newer", tavrotest::ReleaseServer::document("1.4.10", page("1.4.10")));
    configure("/doc/newer");
    const auto before = settingsFile().loadFileAsString();

    // The checker is destroyed at once, well inside its four-second delay.
    start(4000).reset();

    EXPECT_EQ(settingsFile().loadFileAsString(), before);
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(UpdateCheck, OnlyHttpsOrTheLoopbackAddressIsAsked)
{
    server.serve("newer", tavrotest::ReleaseServer::document("1.4.10", page("1.4.10")));
    // Each of these reaches the same server, but none is the loopback
    // address the checker allows besides https.
    const auto port = juce::String(server.url("").fromLastOccurrenceOf(":", false, false));
    const juce::String refused[] = {"http://localhost:" + port + "/doc/newer",
                                    "http://2130706433:" + port + "/doc/newer",
                                    "http://[::ffff:127.0.0.1]:" + port + "/doc/newer"};
    for (const auto& endpoint : refused)
    {
        configure(endpoint);
        const auto checker = check();
        // Compared with the whole log and not with a mark, since none of the cases may reach the
        // server.
        EXPECT_EQ(server.requests().size(), 0) << endpoint;
        EXPECT_EQ(checker->newerVersion(), "") << endpoint;
    }
}

// A redirect is a new address: each hop must pass the same rule as the
// endpoint, or the check ends there. Every server named here is the test's
// own and would answer with a newer release.
TEST_F(UpdateCheck, EveryRedirectPassesTheAddressRule)
{
    using tavrotest::ReleaseServer;
    server.serve("newer", ReleaseServer::document("1.4.10", page("1.4.10")));
    // The text after the last colon of the bare server address, which is the port.
    const auto port = juce::String(server.url("").fromLastOccurrenceOf(":", false, false));
    struct Case
    {
        const char* name;
        juce::String target; // where the endpoint redirects to
        const char* published;
        int requests;
    };
    // The request to the endpoint itself is counted, so a refused first target gives 1. In the
    // two-hop case the endpoint and the allowed hop answer, which makes 2, and localhost is then
    // refused.
    std::vector<Case> cases = {
        {"to localhost", server.localhostUrl("/doc/newer"), "", 1},
        {"to the loopback address tests use", server.url("/doc/newer"), "1.4.10", 2},
        {"on to localhost after an allowed hop",
         server.url(ReleaseServer::redirectTo(server.localhostUrl("/doc/newer"))), "", 2},
        {"to a file", "file:///etc/hostname", "", 1},
        {"to an address that is not ASCII", server.url("/doc/newer") + juce::String::fromUTF8("\xc3\xa9"), "", 1},
        {"to another scheme", "ftp://127.0.0.1:" + port + "/doc/newer", "", 1},
    };
    // An empty address means that the server has no IPv6 loopback to offer, so the case is left
    // out instead of failing.
    if (server.ipv6Url("/").isNotEmpty())
        cases.push_back({"to the IPv6 loopback address", server.ipv6Url("/doc/newer"), "", 1});
    else
        std::cout << "no IPv6 loopback address here: the redirect to [::1] is not tried\n";

    for (const auto& c : cases)
    {
        configure(ReleaseServer::redirectTo(c.target));
        const int before = server.requests().size();
        const auto checker = check();

        EXPECT_EQ(checker->newerVersion(), c.published) << c.name;
        // One expected value serves for both, as no case here ends in a release that is valid but
        // not newer.
        EXPECT_EQ(stored()->getValue("cachedVersion"), c.published) << c.name;
        const auto requests = server.requests();
        EXPECT_EQ(requests.size() - before, c.requests) << c.name << ": " << requests.joinIntoString(" | ");
        for (const auto& request : requests)
            EXPECT_FALSE(request.startsWith("[::1]")) << c.name << ": " << request;
    }
}

TEST_F(UpdateCheck, TheReleasePageOpensOnlyForAnAddressThatPassesTheCheck)
{
    struct Case
    {
        const char* name;
        const char* version;
        juce::String address;
        bool opens;
    };
    const Case cases[] = {
        {"a newer release", "1.5", page("1.5"), true},
        // Cached addresses are published as they are, but not opened.
        {"a space in the cached address", "1.5", page("1 5"), false},
        {"a cached address elsewhere", "1.5", "https://elsewhere.test/r/1.5", false},
        {"nothing newer", "1.4.7", page("1.4.7"), false},
    };
    for (const auto& c : cases)
    {
        // Checked just now: the cache is all there is.
        configure("/doc/none", [&](juce::PropertySet& settings) {
            // With the last check at `now` no request goes out, so the endpoint's path does not
            // matter.
            settings.setValue("lastCheck", juce::String(now));
            settings.setValue("cachedVersion", c.version);
            settings.setValue("cachedAddress", c.address);
        });
        // The list belongs to the fixture and would otherwise still hold the address opened by an
        // earlier case.
        opened.clear();
        const auto checker = check();
        checker->openReleasePage();
        EXPECT_EQ(opened, c.opens ? juce::StringArray(c.address) : juce::StringArray()) << c.name;
    }
}

TEST_F(UpdateCheck, TheGenerationMovesWhenThePublishedReleaseChanges)
{
    const auto checker = start(60000); // never checks while the test runs
    struct Step
    {
        const char* version;
        const char* address;
        const char* published;
        int generation;
    };
    // The generation counts changes of the published pair, not calls. Repeating 1.5 keeps 1, a new
    // address alone gives 2, a new version alone gives 3, and withdrawing the offer gives 4. After
    // that, an older version or a pair with either half empty still publishes nothing, so it stays
    // at 4.
    const Step steps[] = {
        {"1.5", "https://tavro.invalid/r/1.5", "1.5", 1},
        {"1.5", "https://tavro.invalid/r/1.5", "1.5", 1},
        {"1.5", "https://tavro.invalid/r/1.5b", "1.5", 2},
        {"1.6", "https://tavro.invalid/r/1.5b", "1.6", 3},
        {"1.4.7", "https://tavro.invalid/r/1.4.7", "", 4},
        {"1.4.6", "https://tavro.invalid/r/1.4.6", "", 4},
        {"1.7", "", "", 4},
        {"", "https://tavro.invalid/r/1.7", "", 4},
    };
    for (const auto& step : steps)
    {
        checker->publish(step.version, step.address);
        EXPECT_EQ(checker->newerVersion(), step.published) << step.version << " " << step.address;
        EXPECT_EQ(checker->resultGeneration(), step.generation) << step.version << " " << step.address;
    }
}

TEST(UpdateCheckerSharing, OneCheckerPerProcessGoesWithItsLastHolder)
{
    // Declared before the checkers, so that it is in place when the first one is made and outlasts
    // both.
    tavrotest::TemporaryHome home;
    auto first = marrow::obtainUpdateChecker();
    auto second = marrow::obtainUpdateChecker();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    // A weak pointer does not count as a holder, so it can tell when the last real one has let go.
    const std::weak_ptr<marrow::UpdateChecker> watch = first;
    first.reset();
    EXPECT_FALSE(watch.expired()) << "the other holder keeps it";
    second.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(home.config().exists()) << "gone within its first seconds, it wrote nothing";
}
