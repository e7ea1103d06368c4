/*
 * Checks who may load the page and open the bridge, mostly over real loopback connections to a
 * BridgeFixture and partly by calling the gate and the secret class directly. A request has to
 * name the exact host and port, carry the secret once and, for an upgrade, send the bridge's own
 * origin; its path is judged after that. The last three tests send broken, silent or slow
 * connections and confirm that the page and an open bridge keep working beside them. Calls to the
 * unregistered function "missing" serve as a sign of life, because its error reply needs a working
 * connection but no native function.
 */
#include "BridgeFixture.h"
#include "panel/BridgeRequestGate.h"

using tavrotest::BridgeFixture;

namespace
{
// The forms of the token parameter that targetWith can build. Labels of failed rows print the
// enumerator's number, counted from 0.
enum class Secret
{
    correct,
    missing,
    wrong,     // same length, last digit changed
    truncated, // first 31 digits
    extended,  // one digit more
    empty,
    upperCase,  // the same digits in upper case
    duplicated, // the parameter twice
};

// Appends the chosen form of the secret to a path that has no query yet. The secret must not be
// empty, since its last character is read and replaced whatever the kind.
std::string targetWith(const std::string& path, Secret kind, const std::string& secret)
{
    auto changedLast = secret;
    // Always a different digit: 0 becomes 1 and anything else becomes 0.
    changedLast.back() = changedLast.back() == '0' ? '1' : '0';
    auto upper = secret;
    for (auto& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));

    switch (kind)
    {
    case Secret::correct:
        return path + "?token=" + secret;
    case Secret::missing:
        return path;
    case Secret::wrong:
        return path + "?token=" + changedLast;
    case Secret::truncated:
        return path + "?token=" + secret.substr(0, secret.size() - 1);
    case Secret::extended:
        return path + "?token=" + secret + "0";
    case Secret::empty:
        return path + "?token=";
    case Secret::upperCase:
        return path + "?token=" + upper;
    case Secret::duplicated:
        // Both copies are correct, so a refusal can only come from the repetition.
        return path + "?token=" + secret + "&token=" + secret;
    }
    // Every enumerator returns above; this covers a value outside them and gives the function a
    // result on each path.
    return path;
}

// "{port}" stands for the bridge's port, "{other}" for a different one.
std::string expand(std::string text, std::uint16_t port)
{
    // The other port is the next one, 4001 for 4000, except that 65535 wraps to 1 so that it stays
    // a valid port. Each search starts again from the front, which ends because the digits put in
    // never contain a placeholder.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{port}", std::to_string(port)},
                                     {"{other}", std::to_string(port == 65535 ? 1 : port + 1)}})
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), value);
    return text;
}

struct GateCase
{
    const char* host;
    const char* origin; // nullptr: no Origin header
    Secret secret;
    // Differs from the upgrade's status in the row without an Origin: browsers send none when they
    // simply open a page, so the page is served, but they do send one with every WebSocket
    // handshake, so an upgrade without it is refused.
    int pageStatus;    // a GET of /index.html
    int upgradeStatus; // a WebSocket upgrade of /bridge
};

// Only the first row is a well-behaved page; everything else is someone else.
const GateCase gateCases[] = {
    {"127.0.0.1:{port}", "http://127.0.0.1:{port}", Secret::correct, 200, 101},
    {"127.0.0.1:{port}", nullptr, Secret::correct, 200, 403},
    {"127.0.0.1:{port}", "null", Secret::correct, 403, 403},
    {"127.0.0.1:{port}", "http://127.0.0.1:{other}", Secret::correct, 403, 403},
    {"127.0.0.1:{port}", "https://127.0.0.1:{port}", Secret::correct, 403, 403},
    {"127.0.0.1:{port}", "http://localhost:{port}", Secret::correct, 403, 403},
    {"127.0.0.1:{port}", "http://attacker.example", Secret::correct, 403, 403},
    {"127.0.0.1:{port}", "http://127.0.0.1:{port}/", Secret::correct, 403, 403},
    // DNS rebinding: a foreign name that resolves to 127.0.0.1 keeps its own Host.
    {"attacker.example:{port}", "http://attacker.example:{port}", Secret::correct, 403, 403},
    {"127.0.0.1.nip.io:{port}", "http://127.0.0.1.nip.io:{port}", Secret::correct, 403, 403},
    {"localhost:{port}", "http://localhost:{port}", Secret::correct, 403, 403},
    {"localhost6:{port}", "http://localhost6:{port}", Secret::correct, 403, 403},
    {"[::1]:{port}", "http://[::1]:{port}", Secret::correct, 403, 403},
    {"0x7f.1:{port}", "http://0x7f.1:{port}", Secret::correct, 403, 403},
    {"2130706433:{port}", "http://2130706433:{port}", Secret::correct, 403, 403},
    {"127.1:{port}", "http://127.1:{port}", Secret::correct, 403, 403},
    {"127.0.0.1:{other}", "http://127.0.0.1:{other}", Secret::correct, 403, 403},
    {"127.0.0.1", "http://127.0.0.1", Secret::correct, 403, 403},
    {"127.0.0.1:{port}.", "http://127.0.0.1:{port}", Secret::correct, 403, 403},
    {"", "http://127.0.0.1:{port}", Secret::correct, 403, 403},
    // The right addresses without the right secret.
    {"127.0.0.1:{port}", "http://127.0.0.1:{port}", Secret::missing, 403, 403},
    {"127.0.0.1:{port}", "http://127.0.0.1:{port}", Secret::wrong, 403, 403},
    {"127.0.0.1:{port}", "http://127.0.0.1:{port}", Secret::truncated, 403, 403},
    {"127.0.0.1:{port}", "http://127.0.0.1:{port}", Secret::extended, 403, 403},
    {"127.0.0.1:{port}", "http://127.0.0.1:{port}", Secret::empty, 403, 403},
    {"127.0.0.1:{port}", "http://127.0.0.1:{port}", Secret::upperCase, 403, 403},
    {"127.0.0.1:{port}", "http://127.0.0.1:{port}", Secret::duplicated, 403, 403},
};
} // namespace

TEST(BridgeSecurity, AdmitsOnlyTheExactHostOriginAndSecret)
{
    BridgeFixture fixture(marrow::BridgeOptions{});
    const auto port = fixture.port();
    // Port 0 would mean that no server is listening, and every row would then fail for the wrong
    // reason.
    ASSERT_NE(port, 0);
    const auto secret = fixture.secret();
    ASSERT_EQ(secret.size(), 32u);

    for (const auto& c : gateCases)
    {
        const auto host = expand(c.host, port);
        // No header at all is a different case from a header with the text "null", which browsers
        // send for an opaque origin and which the gate refuses.
        const auto origin = c.origin ? std::optional(expand(c.origin, port)) : std::nullopt;
        const auto label =
            host + " / " + origin.value_or("(no origin)") + " / secret kind " + std::to_string(int(c.secret));

        const auto page = tavrotest::runWhilePumping(
            [&] { return tavrotest::httpGet(port, targetWith("/index.html", c.secret, secret), host, origin); });
        EXPECT_EQ(page.status, c.pageStatus) << label;
        // Works in both directions: a served page must contain the name, and a refusal must not
        // leak any of the page.
        EXPECT_EQ(page.body.find("Tavro") != std::string::npos, c.pageStatus == 200) << label;

        // A new connection for each row. The upgrade is not wrapped in runWhilePumping, so the
        // server has to answer it while the message thread waits here.
        tavrotest::BridgeSocket socket(port);
        EXPECT_EQ(socket.upgrade(targetWith("/bridge", c.secret, secret), host, origin), c.upgradeStatus) << label;
    }
}

TEST(BridgeSecurity, SecretsAreFreshAndComparedWhole)
{
    const auto a = marrow::BridgeSecret::generate();
    const auto b = marrow::BridgeSecret::generate();
    // generate() can come back empty, so both results are checked before they are used.
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->text(), b->text());
    // Two hexadecimal digits for each random byte; the 31 and 32 below rely on a text of 32
    // digits.
    EXPECT_EQ(a->text().size(), 2 * marrow::BridgeSecret::randomBytes);
    EXPECT_EQ(a->text().find_first_not_of("0123456789abcdef"), std::string::npos);

    EXPECT_TRUE(a->matches(a->text()));
    EXPECT_FALSE(a->matches(b->text()));
    EXPECT_FALSE(a->matches(a->text().substr(0, 31)));
    EXPECT_FALSE(a->matches(a->text() + "0"));
    EXPECT_FALSE(a->matches(""));
    // This view ends one digit early, but the missing digit follows it directly in memory. A
    // comparison that ignored the view's length and read 32 characters would find a match.
    EXPECT_FALSE(a->matches(std::string_view(a->text().data(), 32 - 1)));
}

// Header fields a client can repeat; Beast keeps every occurrence and the
// gate must not pick the convenient one.
TEST(BridgeSecurity, RepeatedHostOrOriginIsRefused)
{
    const auto secret = marrow::BridgeSecret::generate();
    ASSERT_TRUE(secret);
    const auto target = "/bridge?token=" + secret->text();
    const std::string good = "127.0.0.1:4000", origin = "http://127.0.0.1:4000";

    // A request that passes every check, used as the starting point: each change below spoils
    // something, so the verdict can be traced to it.
    marrow::GateRequest request{"GET", target, {good}, {origin}, true};
    EXPECT_EQ(marrow::checkRequest(request, *secret, 4000, true), marrow::GateVerdict::openBridge);
    // The last argument says whether there is a bridge to open. Without one, a request that is
    // otherwise admitted gets notFound rather than forbidden.
    EXPECT_EQ(marrow::checkRequest(request, *secret, 4000, false), marrow::GateVerdict::notFound);

    // Tried in both orders, so that neither taking the first Host nor taking the last one would
    // get through.
    request.hosts = {good, "attacker.example"};
    EXPECT_EQ(marrow::checkRequest(request, *secret, 4000, true), marrow::GateVerdict::forbidden);
    request.hosts = {"attacker.example", good};
    EXPECT_EQ(marrow::checkRequest(request, *secret, 4000, true), marrow::GateVerdict::forbidden);
    request.hosts = {good};
    // Even two identical, correct origins are refused: the rule is exactly one, not that all
    // agree.
    request.origins = {origin, origin};
    EXPECT_EQ(marrow::checkRequest(request, *secret, 4000, true), marrow::GateVerdict::forbidden);
    request.origins = {};
    EXPECT_EQ(marrow::checkRequest(request, *secret, 4000, true), marrow::GateVerdict::forbidden);
    // A plain page request needs no Origin, so with the upgrade off the empty list is acceptable
    // again. That leaves the target, written as a whole URL instead of a path, as the reason for
    // the refusal.
    request.upgrade = false;
    const auto absoluteTarget = "http://127.0.0.1:4000/index.html?token=" + secret->text();
    request.target = absoluteTarget;
    EXPECT_EQ(marrow::checkRequest(request, *secret, 4000, true), marrow::GateVerdict::forbidden);
}

TEST(BridgeSecurity, ServesOnlyThePage)
{
    BridgeFixture fixture(marrow::BridgeOptions{});
    const auto token = "token=" + fixture.secret();
    struct Case
    {
        std::string target;
        int status;
    };
    // With the secret, an unknown path gives 404; without it the answer is 403, so a caller who
    // lacks the secret cannot learn which paths exist. The token may stand before or after other
    // parameters, and paths are matched by case. A plain GET of /bridge is 404 too, since only an
    // upgrade opens it.
    const Case cases[] = {
        {"/index.html?" + token, 200},
        {"/?" + token, 200},
        {"/index.html?ui=%7B%7D&" + token, 200},
        {"/index.html?" + token + "&ui=%7B%7D", 200},
        {"/app.js?" + token, 404},
        {"/INDEX.HTML?" + token, 404},
        {"/bridge?" + token, 404},
        {"/favicon.ico?" + token, 404},
        {"/../../etc/passwd?" + token, 404},
        {"/index.html%00.js?" + token, 404},
        {"/favicon.ico", 403},
    };
    for (const auto& c : cases)
    {
        auto reply = fixture.get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        // Without these headers a browser does not let scripts of another origin read the reply.
        // The check relies on header names being in lower case.
        for (const auto& [name, value] : reply.headers)
            EXPECT_FALSE(name.starts_with("access-control-")) << name;
        if (reply.status == 200)
        {
            EXPECT_EQ(reply.headers["content-type"], "text/html");
            // The page's URL holds the secret, and this policy stops the browser from passing that
            // URL on in a Referer header.
            EXPECT_EQ(reply.headers["referrer-policy"], "no-referrer");
            // The semicolon right after the address matters: it shows that this bridge is the one
            // place the page may connect to, with no second source behind it.
            EXPECT_NE(reply.headers["content-security-policy"].find("connect-src ws://" + fixture.host() + ";"),
                      std::string::npos);
            EXPECT_TRUE(reply.body.starts_with("<!doctype html>"));
        }
    }

    // The target and host are the ones a GET succeeds with, so the method alone earns the 405.
    auto post = tavrotest::runWhilePumping([&] {
        return tavrotest::httpGet(fixture.port(), "/index.html?" + token, fixture.host(), std::nullopt, "POST");
    });
    EXPECT_EQ(post.status, 405);

    // A WebSocket upgrade anywhere but the bridge's path is not a bridge.
    tavrotest::BridgeSocket socket(fixture.port());
    EXPECT_EQ(socket.upgrade("/index.html?" + token, fixture.host(), fixture.origin()), 404);
}

TEST(BridgeSecurity, WithoutNativeIntegrationThePageHasNoBridge)
{
    tavrotest::BridgeFixture fixture(marrow::BridgeOptions{});
    const auto options = marrow::BridgeOptions{}.withResourceProvider(marrow::providePage);
    // The fixture always switches native integration on, so its bridge is replaced by one without.
    // The fixture's helpers read the port and secret from the current bridge and therefore follow
    // the change.
    fixture.bridge = std::make_unique<marrow::WebBridge>(options, [] { return true; });

    EXPECT_EQ(fixture.get("/index.html?token=" + fixture.secret()).status, 200);
    tavrotest::BridgeSocket socket(fixture.port());
    // The request is correct in every part; 404 says that there is no bridge here, where 403 would
    // mean that the gate had turned it away.
    EXPECT_EQ(socket.upgrade(fixture.bridgeTarget(), fixture.host(), fixture.origin()), 404);
}

TEST(BridgeSecurity, BrokenHttpClosesOnlyItsOwnConnection)
{
    // The lambda is called on the spot, to lower one limit and leave the others at their defaults.
    BridgeFixture fixture(marrow::BridgeOptions{}, [] {
        marrow::BridgeServer::Limits limits;
        limits.maxHeaderBytes = 2048;
        return limits;
    }());
    const auto host = "Host: " + fixture.host() + "\r\n";
    const auto target = "/index.html?token=" + fixture.secret();

    auto held = fixture.openSocket(); // an open bridge that must survive all of this
    // The three GET rows carry the right host and secret, so their form is what gets them refused:
    // a header of more than 4096 bytes against the limit of 2048, a body on a GET, and a chunk
    // size that is not hexadecimal. The last row contains zero bytes, hence its explicit length of
    // 11.
    const std::string broken[] = {
        "GARBAGE\r\n\r\n",
        "GET " + target + " HTTP/1.1\r\n" + host + "X-Filler: " + std::string(4096, 'x') + "\r\n\r\n",
        "GET " + target + " HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello",
        "GET " + target + " HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
        std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), // a TLS hello
    };
    for (const auto& bytes : broken)
    {
        const auto answer = tavrotest::runWhilePumping([&] { return tavrotest::rawExchange(fixture.port(), bytes); });
        // An error reply and a connection closed without a word are both acceptable; a served page
        // is not.
        EXPECT_EQ(answer.find("200 OK"), std::string::npos) << bytes.substr(0, 40);
    }

    EXPECT_EQ(fixture.get(target).status, 200);
    const auto reply = fixture.roundTrip(*held, tavrotest::callMessage("missing", 1));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, R"({"id": 1, "error": "No native function of that name"})");
}

// Any local process can find the port and connect. Strangers who connect and
// say nothing take no slot from the page: with every slot held, the page
// still loads and opens its bridge, and the strangers are let go within the
// short time a connection gets to show the secret.
TEST(BridgeSecurity, IdleStrangersGiveWayToThePage)
{
    BridgeFixture fixture(marrow::BridgeOptions{});
    // The same defaults that the fixture used, since it was given no limits of its own.
    const auto limits = marrow::BridgeServer::Limits{};
    std::vector<std::unique_ptr<tavrotest::RawConnection>> strangers;
    for (int i = 0; i < 40; ++i)
    {
        strangers.push_back(std::make_unique<tavrotest::RawConnection>(fixture.port()));
        ASSERT_TRUE(strangers.back()->connected());
    }
    // Guards the test itself: if the limit were raised to 40 or more, the strangers would no
    // longer fill every slot and the rest would prove nothing.
    ASSERT_GT(int(strangers.size()), limits.maxConnections);

    EXPECT_EQ(fixture.get("/index.html?token=" + fixture.secret()).status, 200);
    auto bridge = fixture.openSocket();
    const auto reply = fixture.roundTrip(*bridge, tavrotest::callMessage("missing", 7));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, R"({"id": 7, "error": "No native function of that name"})");

    for (auto& stranger : strangers)
        EXPECT_TRUE(stranger->closedByServer(limits.unauthenticatedTimeout + std::chrono::seconds(5)));

    // The page's own connections stay; newcomers that fill every slot again
    // take the strangers' places, not the page's.
    for (auto& stranger : strangers)
        stranger = std::make_unique<tavrotest::RawConnection>(fixture.port());
    // The bridge opened before the second wave has to answer still, with id 8 to tell this reply
    // from the earlier one.
    const auto again = fixture.roundTrip(*bridge, tavrotest::callMessage("missing", 8));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, R"({"id": 8, "error": "No native function of that name"})");
}

// A request that arrives a byte at a time, or a wrong secret sent slowly,
// does not hold a slot beyond the short time either.
TEST(BridgeSecurity, SlowHeadersAreCutOff)
{
    BridgeFixture fixture(marrow::BridgeOptions{});
    const auto limits = marrow::BridgeServer::Limits{};
    // The first request is entirely correct and merely slow; the second has a wrong secret and
    // 2000 bytes of filler, which at up to 100 ms a byte would take more than three minutes to
    // send.
    const std::string requests[] = {
        "GET /index.html?token=" + fixture.secret() + " HTTP/1.1\r\nHost: " + fixture.host() + "\r\n\r\n",
        "GET /index.html?token=0000 HTTP/1.1\r\nHost: " + fixture.host() + "\r\nX-Slow: " + std::string(2000, 'x')
            + "\r\n\r\n",
    };
    for (const auto& request : requests)
    {
        tavrotest::RawConnection slow(fixture.port());
        ASSERT_TRUE(slow.connected());
        const auto started = std::chrono::steady_clock::now();
        bool closed = false;
        for (std::size_t at = 0; at < request.size() && !closed; ++at)
        {
            slow.send(request.substr(at, 1));
            // Looks for the close and sets the pace at once, by waiting up to 100 ms before the
            // next byte.
            closed = slow.closedByServer(std::chrono::milliseconds(100));
            // Gives up ten seconds after the server should have closed, leaving closed false, so
            // that the test fails instead of sending the remaining bytes.
            if (std::chrono::steady_clock::now() - started > limits.unauthenticatedTimeout + std::chrono::seconds(10))
                break;
        }
        EXPECT_TRUE(closed) << request.substr(0, 30);
    }
    // Cutting off the slow connections must not have harmed the server for a caller that sends its
    // request in one go.
    EXPECT_EQ(fixture.get("/index.html?token=" + fixture.secret()).status, 200);
}
