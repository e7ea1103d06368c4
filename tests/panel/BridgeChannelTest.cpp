#include "BridgeFixture.h"

using tavrotest::BridgeFixture;
using tavrotest::callMessage;

namespace
{
// Native functions as a page would find them: one answers at once with its
// arguments, one keeps its completion for later (a dialog, say).
struct Functions
{
    std::vector<marrow::NativeFunctionCompletion> held;

    marrow::BridgeOptions options()
    {
        return marrow::BridgeOptions{}
            .withNativeFunction("echo", [](const juce::Array<juce::var>& args,
                                           marrow::NativeFunctionCompletion done) { done(juce::var(args)); })
            .withNativeFunction("later", [this](const juce::Array<juce::var>&, marrow::NativeFunctionCompletion done) {
                held.push_back(std::move(done));
            });
    }
};

marrow::BridgeServer::Limits smallLimits()
{
    marrow::BridgeServer::Limits limits;
    limits.maxMessageBytes = 4096;
    limits.maxQueuedBytes = 1u << 20;
    return limits;
}
} // namespace

TEST(BridgeChannel, CallsRunOnTheMessageThreadAndAnswerTheirId)
{
    bool ranOnMessageThread = false;
    BridgeFixture fixture(Functions{}.options().withNativeFunction(
        "where", [&](const juce::Array<juce::var>&, marrow::NativeFunctionCompletion done) {
            ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            done("here");
        }));
    auto socket = fixture.openSocket();

    EXPECT_EQ(fixture.roundTrip(*socket, callMessage("where", 3)), R"({"id": 3, "result": "here"})");
    EXPECT_TRUE(ranOnMessageThread);
    EXPECT_EQ(fixture.roundTrip(*socket, callMessage("echo", -8, R"([1, "two", [3.5], {"k": false}, null])")),
              R"({"id": -8, "result": [1, "two", [3.5], {"k": false}, null]})");
    EXPECT_EQ(fixture.roundTrip(*socket, callMessage("Echo", 9)),
              R"({"id": 9, "error": "No native function of that name"})");
}

TEST(BridgeChannel, DelayedCompletionArrivesWithItsOwnId)
{
    Functions functions;
    BridgeFixture fixture(functions.options());
    auto socket = fixture.openSocket();

    // "later" (id 1) is still open when "echo" (id 2) answers.
    socket->send(callMessage("later", 1));
    EXPECT_EQ(fixture.roundTrip(*socket, callMessage("echo", 2, "[2]")), R"({"id": 2, "result": [2]})");
    ASSERT_EQ(functions.held.size(), 1u);

    functions.held[0]("chosen.kit");
    EXPECT_EQ(socket->receive(), R"({"id": 1, "result": "chosen.kit"})");

    // A promise settles once: a second completion sends nothing.
    functions.held[0]("again");
    EXPECT_EQ(fixture.roundTrip(*socket, callMessage("echo", 3)), R"({"id": 3, "result": []})");
}

TEST(BridgeChannel, CompletionFromAnotherThreadIsSentFromTheMessageThread)
{
    Functions functions;
    BridgeFixture fixture(functions.options());
    auto socket = fixture.openSocket();
    socket->send(callMessage("later", 11));
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return functions.held.size() == 1; }));

    std::thread([&] { functions.held[0](juce::var(12.5)); }).join();
    EXPECT_EQ(tavrotest::runWhilePumping([&] { return socket->receive(); }), R"({"id": 11, "result": 12.5})");
}

TEST(BridgeChannel, CompletionThatOutlivesTheBridgeIsDropped)
{
    Functions functions;
    auto fixture = std::make_unique<BridgeFixture>(functions.options());
    auto socket = fixture->openSocket();
    socket->send(callMessage("later", 1));
    ASSERT_TRUE(tavrotest::pumpMessagesUntil([&] { return functions.held.size() == 1; }));
    socket->send(callMessage("later", 2)); // still on its way to the message thread

    fixture->bridge.reset();
    EXPECT_TRUE(socket->closedByServer());

    functions.held[0]("too late");
    std::thread([&] { functions.held[0]("too late, elsewhere"); }).join();
    tavrotest::pumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(functions.held.size(), 1u); // the second call never reached a dead bridge
}

TEST(BridgeChannel, MalformedMessageClosesOnlyItsConnection)
{
    struct Case
    {
        const char* what;
        std::string message;
        bool binary;
    };
    const Case cases[] = {
        {"not JSON", "{call:", false},
        {"wrong shape", R"({"call":"echo","id":"1","args":[]})", false},
        {"binary frame", callMessage("echo", 1), true},
        {"too deep", "{\"call\":\"echo\",\"id\":1,\"args\":" + std::string(1000, '[') + std::string(1000, ']') + "}",
         false},
        {"oversized", callMessage("echo", 1, "[\"" + std::string(8000, 'x') + "\"]"), false},
    };

    Functions functions;
    BridgeFixture fixture(functions.options(), smallLimits());
    auto bystander = fixture.openSocket();

    for (const auto& c : cases)
    {
        auto offender = fixture.openSocket();
        offender->send(c.message, c.binary);
        EXPECT_TRUE(tavrotest::runWhilePumping([&] { return offender->closedByServer(); })) << c.what;
        EXPECT_EQ(fixture.roundTrip(*bystander, callMessage("echo", 5, "[true]")), R"({"id": 5, "result": [true]})")
            << c.what;
    }
}

// Messages that once overflowed the stack of the bridge thread and took the
// program down: nesting hidden from a bracket count by a single-quoted
// string, or by a run of closing brackets first. Within the size limit, they
// now close the sender's connection like any malformed message.
TEST(BridgeChannel, DeepNestingOverTheBridgeClosesOnlyItsConnection)
{
    const std::size_t run = 60 * 1024;
    const std::string cases[] = {
        "'\"'" + std::string(run, '['),
        "{\"call\":\"echo\",\"id\":1,\"args\":['\"'" + std::string(run, '[') + std::string(run, ']') + "]}",
        std::string(run, ']') + std::string(run, '['),
        "{\"call\":\"echo\",\"id\":1,\"args\":[" + std::string(run, ']') + std::string(run, '[') + "]}",
    };

    Functions functions;
    BridgeFixture fixture(functions.options());
    auto bystander = fixture.openSocket();
    for (const auto& message : cases)
    {
        ASSERT_LT(message.size(), marrow::BridgeServer::Limits{}.maxMessageBytes);
        auto offender = fixture.openSocket();
        offender->send(message);
        EXPECT_TRUE(tavrotest::runWhilePumping([&] { return offender->closedByServer(); })) << message.substr(0, 20);
        EXPECT_EQ(fixture.roundTrip(*bystander, callMessage("echo", 5, "[true]")), R"({"id": 5, "result": [true]})");
    }
}

// An id the page's numbers cannot hold exactly never comes back changed.
TEST(BridgeChannel, IdsBeyondWhatThePageCanHoldAreRefused)
{
    Functions functions;
    BridgeFixture fixture(functions.options());
    auto socket = fixture.openSocket();
    EXPECT_EQ(fixture.roundTrip(*socket, callMessage("echo", 9007199254740991LL)),
              R"({"id": 9007199254740991, "result": []})");
    socket->send(R"({"call":"echo","id":100000000000000000000,"args":[]})");
    EXPECT_TRUE(tavrotest::runWhilePumping([&] { return socket->closedByServer(); }));
}

TEST(BridgeChannel, PageThatStopsReadingIsCutOff)
{
    auto limits = smallLimits();
    limits.maxQueuedBytes = 2u << 20;
    BridgeFixture fixture(marrow::BridgeOptions{}, limits);
    auto stalled = fixture.openSocket();
    auto reader = fixture.openSocket();

    // The reader keeps up round by round; the stalled page reads nothing until
    // far more than its socket buffers and its queue limit hold together.
    const juce::var payload(juce::String::repeatedString("x", 100000));
    for (int round = 0; round < 60; ++round)
    {
        for (int i = 0; i < 10; ++i)
            fixture.bridge->emitEventIfBrowserIsVisible("bulk", payload);
        for (int i = 0; i < 10; ++i)
        {
            const auto message = reader->receive();
            ASSERT_TRUE(message) << "round " << round;
            ASSERT_TRUE(message->starts_with(R"({"event": "bulk")"));
        }
    }

    EXPECT_TRUE(stalled->closedByServer(std::chrono::seconds(20)));
    Functions functions;
    EXPECT_EQ(fixture.roundTrip(*reader, callMessage("missing", 1)),
              R"({"id": 1, "error": "No native function of that name"})");
}

TEST(BridgeChannel, EventsGoOutOnlyWhileVisible)
{
    BridgeFixture fixture(marrow::BridgeOptions{});
    auto first = fixture.openSocket();
    auto second = fixture.openSocket();

    fixture.visible = false;
    fixture.bridge->emitEventIfBrowserIsVisible("tick", "while hidden");
    fixture.visible = true;
    fixture.bridge->emitEventIfBrowserIsVisible("tick", "while shown");

    // Events keep their order on a connection, so the hidden one would come first.
    for (auto* socket : {first.get(), second.get()})
        EXPECT_EQ(socket->receive(), R"({"event": "tick", "payload": "while shown"})");
}
