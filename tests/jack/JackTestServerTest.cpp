#include "JackTestServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using jacktest::JackTestServer;

// jackd2 keeps a table of eight servers for the whole machine, and the entry
// of a server killed the hard way (a crashed test) stays until a server of
// the same name starts again. Test servers killed one after another, more
// often than the table has places, must all still start.
TEST(JackTestServer, ServersKilledTheHardWayDoNotFillTheTable)
{
    for (int run = 0; run < 12; ++run)
    {
        JackTestServer server(256);
        ASSERT_TRUE(server.ready()) << "run " << run << ", see " << server.logFile();
        ASSERT_EQ(kill(server.process(), SIGKILL), 0);
    }
    JackTestServer after(256);
    EXPECT_TRUE(after.ready()) << "see " << after.logFile();
}

// Two servers at once get two names, and a server stopped and started again
// keeps its name, so no other run's server can take it in between.
TEST(JackTestServer, ServersAtOnceHaveTheirOwnNamesAndKeepThemThroughARestart)
{
    JackTestServer first(256);
    ASSERT_TRUE(first.ready()) << "see " << first.logFile();
    const std::string firstName = first.name();
    JackTestServer second(256);
    ASSERT_TRUE(second.ready()) << "see " << second.logFile();
    EXPECT_NE(second.name(), firstName);

    first.stop();
    JackTestServer third(256);
    ASSERT_TRUE(third.ready()) << "see " << third.logFile();
    EXPECT_NE(third.name(), firstName) << "a stopped server's name stays its own";
    ASSERT_TRUE(first.restart()) << "see " << first.logFile();
    EXPECT_EQ(first.name(), firstName);
}
