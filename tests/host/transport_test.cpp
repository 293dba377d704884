// The host of each build against a small server on 127.0.0.1 run by the test itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/host.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/mail_socket.h"
#include "platform/win32/win32_host.h"
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/event_loop.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/posix_socket.h"
#endif

namespace lw {
namespace {

#ifdef _WIN32
using Host = Win32Host;
using Socket = CMailSocket;
using RawSocket = SOCKET;
constexpr RawSocket kNoSocket = INVALID_SOCKET;
void CloseRaw(RawSocket s) { closesocket(s); }
#else
using Host = EventLoop;
using Socket = PosixMailSocket;
using RawSocket = int;
constexpr RawSocket kNoSocket = -1;
void CloseRaw(RawSocket s) { close(s); }
#endif
// Only a bound on a broken test, never a measurement.
constexpr int kBoundMs = 10000;

// A listening (or merely bound) TCP socket on 127.0.0.1 with a port of its own; with
// `bufferBytes`, its connections have send and receive buffers of about that size.
RawSocket BindLoopback(bool listening, int& port, int bufferBytes = 0) {
    RawSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != kNoSocket && bufferBytes > 0) {
        for (int option : {SO_SNDBUF, SO_RCVBUF})
            setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&bufferBytes), sizeof bufferBytes);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (s == kNoSocket || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (listening && listen(s, 4) != 0) || getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ADD_FAILURE() << "no loopback socket";
        port = 0;
        return s;
    }
    port = ntohs(a.sin_port);
    return s;
}

// One accepted connection, as the server scripts see it. Every wait is bounded.
class Peer {
public:
    explicit Peer(RawSocket s) : s_(s) {
        for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
#ifdef _WIN32
            DWORD ms = kBoundMs;
            setsockopt(s_, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms);
#else
            timeval tv{kBoundMs / 1000, 0};
            setsockopt(s_, SOL_SOCKET, option, &tv, sizeof tv);
#endif
        }
    }
    ~Peer() {
        if (s_ != kNoSocket) CloseRaw(s_);
    }
    // false when not everything went out in time.
    bool Send(const std::string& bytes) {
        const int n = send(s_, bytes.data(), static_cast<int>(bytes.size()), 0);
        EXPECT_EQ(n, static_cast<int>(bytes.size()));
        return n == static_cast<int>(bytes.size());
    }
    // Reads until `lines` CR LF line ends have come; what was read.
    std::string ReadLines(int lines) {
        std::string got;
        char c;
        while (std::count(got.begin(), got.end(), '\n') < lines && recv(s_, &c, 1, 0) == 1) got += c;
        return got;
    }
    // One receive; empty at the end of the stream.
    std::string ReadSome() {
        std::string got(65536, '\0');
        const int n = recv(s_, got.data(), static_cast<int>(got.size()), 0);
        got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return got;
    }
private:
    RawSocket s_;
};

// Accepts one connection per script and runs the script on it; the connection is closed in
// an orderly way after the script unless the script aborted it.
class TestServer {
public:
    using Script = std::function<void(Peer&)>;
    explicit TestServer(std::vector<Script> scripts, int bufferBytes = 0)
        : listener_(BindLoopback(true, port_, bufferBytes)) {
        thread_ = std::thread([this, scripts = std::move(scripts)] {
            for (const Script& script : scripts) {
                fd_set readable;
                FD_ZERO(&readable);
                FD_SET(listener_, &readable);
                timeval tv{kBoundMs / 1000, 0};
                if (select(static_cast<int>(listener_ + 1), &readable, nullptr, nullptr, &tv) != 1) {
                    ADD_FAILURE() << "no client came";
                    return;
                }
                Peer peer(accept(listener_, nullptr, nullptr));
                script(peer);
            }
        });
    }
    ~TestServer() {
        Join();
        CloseRaw(listener_);
    }
    // Waits until every script has run.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }

private:
#ifdef _WIN32
    WinsockSession winsock_;
#endif
    int port_ = 0;
    RawSocket listener_;
    std::thread thread_;
};

// Records what the transport delivers; `hook` runs inside the delivery.
struct Recorder : MailDataSink {
    struct Delivery {
        std::string text;
        int code;
        bool operator==(const Delivery&) const = default;
    };
    std::vector<Delivery> deliveries;
    std::size_t bytes = 0;  // in all deliveries
    std::function<void(const Delivery&)> hook;

    std::vector<TlsOutcome> outcomes;
    void OnMailSockSecured(const TlsOutcome& outcome) override { outcomes.push_back(outcome); }
    void OnMailSockData(const char* data, std::size_t size, int code) override {
        deliveries.push_back({data != nullptr ? std::string(data, size) : std::string(), code});
        bytes += deliveries.back().text.size();
        if (hook) hook(deliveries.back());
    }
    std::string Joined(std::size_t from = 0) const {
        std::string all;
        for (std::size_t i = from; i < deliveries.size(); ++i) all += deliveries[i].text;
        return all;
    }
    int Count(const std::string& text) const {
        return static_cast<int>(std::count_if(deliveries.begin(), deliveries.end(),
                                              [&](const Delivery& d) { return d.text == text; }));
    }
};

void PrintTo(const Recorder::Delivery& d, std::ostream* os) { *os << "{\"" << d.text << "\", " << d.code << "}"; }

class TransportTest : public ::testing::Test {
protected:
    int Open(int port, int stepCode = STEP_GREETING) {
        return socket_.OpenConnection("127.0.0.1", port, stepCode, sink_, label_, errorText_, nullptr);
    }
    bool RunUntil(const std::function<bool()>& done) { return host_.RunUntil(done, kBoundMs); }

    Host host_;
    Socket socket_{host_};
    Recorder sink_;
    std::string label_, errorText_;
};

TEST_F(TransportTest, LongReplyComesInReadsOf254WithTheLastCommandsStepCode) {
    const std::string body = [] {
        std::string s;
        for (int i = 0; s.size() < 600; ++i) s += static_cast<char>('a' + i % 26);
        return s;
    }();
    std::string commands;
    TestServer server({[&](Peer& peer) {
        peer.Send("+OK ready\r\n");
        commands = peer.ReadLines(2);
        peer.Send(body);
        peer.ReadLines(1);
    }});

    ASSERT_EQ(Open(server.port()), 0);
    ASSERT_TRUE(RunUntil([&] { return sink_.Joined() == "+OK ready\r\n"; }));
    EXPECT_EQ(socket_.SendData("USER x\r\n", STEP_USER_OK), 8);
    EXPECT_EQ(socket_.SendData("STAT\r\n", STEP_STAT_REPLY), 6);
    ASSERT_TRUE(RunUntil([&] { return sink_.Joined().size() >= 11 + body.size(); }));
    EXPECT_EQ(socket_.SendData("QUIT\r\n", STEP_END), 6);

    ASSERT_EQ(sink_.deliveries.size(), 4u);
    EXPECT_EQ(sink_.deliveries[0], (Recorder::Delivery{"+OK ready\r\n", STEP_GREETING}));
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(sink_.deliveries[i].text.size(), i < 3 ? 254u : 92u) << i;
        EXPECT_EQ(sink_.deliveries[i].code, STEP_STAT_REPLY) << i;
    }
    EXPECT_EQ(sink_.Joined(1), body);
    server.Join();
    EXPECT_EQ(commands, "USER x\r\nSTAT\r\n");
}

// Replies written in one burst, more than one receive holds, arrive unchanged in reads of at
// most 254 bytes, each with the step code of the last command.
TEST_F(TransportTest, RepliesOfOneBurstArriveInReadsOf254) {
    std::string burst = "+OK 3 190000\r\n+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n";
    for (int i = 0; burst.size() < 190000; ++i) burst += "+OK\r\nSubject: " + std::to_string(i) + "\r\n\r\n.\r\n";
    const std::string commands = "STAT\r\nUIDL\r\nTOP 1 0\r\n";
    TestServer server({[&](Peer& peer) {
        peer.Send("+OK ready\r\n");
        EXPECT_EQ(peer.ReadLines(3), commands);
        peer.Send(burst);
        peer.ReadLines(1);
    }});
    ASSERT_EQ(Open(server.port()), 0);
    ASSERT_TRUE(RunUntil([&] { return sink_.deliveries.size() == 1; }));
    EXPECT_EQ(socket_.SendData(commands, STEP_TOP_HEADER), static_cast<int>(commands.size()));
    ASSERT_TRUE(RunUntil([&] { return sink_.Joined(1).size() >= burst.size(); }));
    EXPECT_EQ(socket_.SendData("QUIT\r\n", STEP_QUIT_REPLY), 6);
    EXPECT_EQ(sink_.Joined(1), burst);
    for (std::size_t i = 1; i < sink_.deliveries.size(); ++i) {
        const Recorder::Delivery& d = sink_.deliveries[i];
        ASSERT_TRUE(!d.text.empty() && d.text.size() <= 254u && d.code == STEP_TOP_HEADER)
            << i << ": " << d.text.size() << " bytes, code " << d.code;
    }
}

// A receive holds many reads; the sink closing the connection during one of them ends them all.
TEST_F(TransportTest, SinkThatClosesInTheMiddleOfAReceiveGetsNothingMore) {
    const std::string sent = "+OK ready\r\n" + std::string(60000, 'x');
    TestServer server({[&](Peer& peer) { peer.Send(sent); }});  // and an orderly close
    sink_.hook = [&](const Recorder::Delivery&) {
        if (sink_.deliveries.size() == 2) socket_.Close();
    };
    ASSERT_EQ(Open(server.port()), 0);
    // Everything, the close too, is in the client's buffers before its first receive.
    server.Join();
    ASSERT_TRUE(RunUntil([&] { return sink_.deliveries.size() >= 2; }));
    int ticks = 0;
    host_.SetTickHandler([&](int) { ++ticks; });
    host_.SetTimer(IDT_REPLY, 5);
    ASSERT_TRUE(RunUntil([&] { return ticks >= 10; }));
    host_.KillTimer(IDT_REPLY);
    ASSERT_EQ(sink_.deliveries.size(), 2u);
    EXPECT_EQ(sink_.Joined(), sent.substr(0, 2 * 254));
}

// Commands in one write, far more than the buffers on the way hold, to a server that answers
// each block of commands it reads before it reads on, and so stops reading while its replies
// are not read. The send completes; the replies come afterwards, every byte in order.
TEST_F(TransportTest, LargeSendCompletesAgainstAServerWaitingForItsRepliesToBeRead) {
    constexpr int kCommands = 32768;
    std::string commands, replies;
    for (int i = 0; i < kCommands; ++i) {
        std::string line = "TOP " + std::to_string(i) + " 0 ";
        commands += line + std::string(126 - line.size(), 'c') + "\r\n";
        line = "+OK " + std::to_string(i) + " ";
        replies += line + std::string(62 - line.size(), 'r') + "\r\n";
    }
    std::size_t received = 0;
    const TestServer::Script answerEachBlock = [&](Peer& peer) {
        peer.Send("+OK ready\r\n");
        std::size_t answered = 0;
        while (received < commands.size()) {
            const std::string got = peer.ReadSome();
            if (got.empty()) break;
            received += got.size();
            const std::size_t upTo = received / 128 * 64;  // the replies to every whole command read
            if (!peer.Send(replies.substr(answered, upTo - answered))) break;
            answered = upTo;
        }
    };
    // Small buffers on the server's side, so that little of the exchange fits into them.
    TestServer server({answerEachBlock}, 16 * 1024);
    ASSERT_EQ(Open(server.port()), 0);
    ASSERT_TRUE(RunUntil([&] { return sink_.deliveries.size() == 1; }));
    EXPECT_EQ(socket_.SendData(commands, STEP_TOP_HEADER), static_cast<int>(commands.size()));
    // Nothing was handed on from inside the send.
    EXPECT_EQ(sink_.deliveries.size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return sink_.bytes >= 11 + replies.size(); }));
    server.Join();
    EXPECT_EQ(received, commands.size());
    EXPECT_TRUE(sink_.Joined(1) == replies);
    for (std::size_t i = 1; i < sink_.deliveries.size(); ++i) {
        const Recorder::Delivery& d = sink_.deliveries[i];
        ASSERT_TRUE(!d.text.empty() && d.text.size() <= 254u && d.code == STEP_TOP_HEADER)
            << i << ": " << d.text.size() << " bytes, code " << d.code;
    }
}

TEST_F(TransportTest, FailedOpenReportsConnectLabelAndErrorText) {
    // Bound but not listening: connections to its port are refused.
    int refusedPort = 0;
    const RawSocket reserved = BindLoopback(false, refusedPort);
    struct Case {
        std::string host;
        int port;
        std::string text;
    };
    const Case cases[] = {
        {"127.0.0.1", refusedPort, "その他エラー"},
        {"no-such-host.invalid", 110, "ソケットは Bind を使ってバインドされていません。"},
    };
    for (const Case& c : cases) {
        label_.clear();
        errorText_.clear();
        EXPECT_EQ(socket_.OpenConnection(c.host, c.port, STEP_GREETING, sink_, label_, errorText_, nullptr), 1) << c.host;
        EXPECT_EQ(label_, "Connect()") << c.host;
        EXPECT_EQ(errorText_, c.text) << c.host;
        EXPECT_EQ(socket_.SendData("QUIT\r\n", STEP_END), -1) << c.host;
        socket_.Close();
    }
    EXPECT_TRUE(sink_.deliveries.empty());
    CloseRaw(reserved);
}

TEST_F(TransportTest, EndOfConnectionIsDeliveredOnceAndLaterSendsFail) {
    struct Case {
        const char* name;
        bool abortive;
        int code;  // of the delivery that reports the end
    };
    const Case cases[] = {{"orderly close", false, STEP_CLOSED}, {"reset", true, STEP_END}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder sink;
        // Closing with data left unread makes the server's stack reset the connection.
        TestServer server({[&](Peer& peer) {
            peer.Send("+OK ready\r\n");
            peer.ReadLines(1);
        }});
        ASSERT_EQ(socket_.OpenConnection("127.0.0.1", server.port(), STEP_GREETING, sink, label_, errorText_, nullptr), 0);
        ASSERT_TRUE(RunUntil([&] { return sink.deliveries.size() == 1; }));
        const std::string pass = c.abortive ? "PASS x\r\nNOOP\r\n" : "PASS x\r\n";
        EXPECT_EQ(socket_.SendData(pass, STEP_LOGIN_OK), static_cast<int>(pass.size()));
        ASSERT_TRUE(RunUntil([&] { return sink.deliveries.size() == 2; }));
        EXPECT_EQ(sink.deliveries[1], (Recorder::Delivery{"", c.code}));

        // The loop goes on (timer ticks) without reporting the end again. Sends fail once the
        // peer's stack has answered with a reset.
        int ticks = 0, result = 0;
        host_.SetTickHandler([&](int) { ++ticks; });
        host_.SetTimer(IDT_REPLY, 1);
        for (int i = 0; i < 50 && result != -1; ++i) {
            result = socket_.SendData("NOOP\r\n", STEP_STAT_REPLY);
            const int until = ticks + 1;
            ASSERT_TRUE(RunUntil([&] { return ticks >= until; }));
        }
        host_.KillTimer(IDT_REPLY);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(sink.deliveries.size(), 2u);
        socket_.Close();
        socket_.Close();
    }
}

TEST_F(TransportTest, SinkMayCloseAndOpenTheNextConnectionInsideADelivery) {
    TestServer server({[](Peer& peer) { peer.Send("+OK one\r\n"); },  // and an orderly close at once
                       [](Peer& peer) {
                           peer.Send("+OK two\r\n");
                           EXPECT_EQ(peer.ReadLines(1), "QUIT\r\n");
                       }});
    int reopened = -1;
    sink_.hook = [&](const Recorder::Delivery& d) {
        if (d.text != "+OK one\r\n") return;
        socket_.Close();
        reopened = Open(server.port());
    };
    ASSERT_EQ(Open(server.port()), 0);
    ASSERT_TRUE(RunUntil([&] { return sink_.Count("+OK two\r\n") == 1; }));
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(socket_.SendData("QUIT\r\n", STEP_END), 6);
    ASSERT_TRUE(RunUntil([&] { return sink_.deliveries.size() >= 3; }));
    const std::vector<Recorder::Delivery> expected = {
        {"+OK one\r\n", STEP_GREETING}, {"+OK two\r\n", STEP_GREETING}, {"", STEP_CLOSED}};
    EXPECT_EQ(sink_.deliveries, expected);
}

TEST_F(TransportTest, TimersRepeatUntilKilledAndSettingAgainRestartsThePeriod) {
    // A script run by the ticks themselves, as the engine's handlers do it.
    std::vector<int> ticks;
    int blinks = 0, replies = 0, checks = 0;
    host_.SetTickHandler([&](int id) {
        ticks.push_back(id);
        switch (id) {
            case IDT_FIRSTCHECK:
                host_.KillTimer(IDT_FIRSTCHECK);
                break;
            case IDT_BLINK:
                if (++blinks == 5) {
                    host_.SetTimer(IDT_BLINK, 3600 * 1000);
                    host_.SetTimer(IDT_REPLY, 1);
                }
                break;
            case IDT_REPLY:
                if (++replies == 5) {
                    host_.KillTimer(IDT_REPLY);
                    host_.SetTimer(IDT_AUTOCHECK, 1);
                }
                break;
            case IDT_AUTOCHECK:
                ++checks;
                break;
        }
    });
    host_.SetTimer(IDT_FIRSTCHECK, 1);
    host_.SetTimer(IDT_BLINK, 1);
    ASSERT_TRUE(RunUntil([&] { return checks == 3; }));
    host_.KillTimer(IDT_AUTOCHECK);
    host_.KillTimer(IDT_BLINK);

    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), IDT_FIRSTCHECK), 1);
    ticks.erase(std::remove(ticks.begin(), ticks.end(), IDT_FIRSTCHECK), ticks.end());
    std::vector<int> expected(5, IDT_BLINK);
    expected.insert(expected.end(), 5, IDT_REPLY);
    expected.insert(expected.end(), 3, IDT_AUTOCHECK);
    EXPECT_EQ(ticks, expected);
}

TEST(HostClock, GivesTheLocalTimeInCalendarUnits) {
#ifdef _WIN32
    Win32Host clock;
#else
    PosixClock clock;
#endif
    const LocalTime t = clock.Now();
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31) << t.month << "/" << t.day;
    EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 61);
}

#ifndef _WIN32
// What the socket layer uses to announce bytes it holds outside the kernel.
TEST(EventLoop, SignalReachesTheWatchAtTheNextTurnOnceItAsksForIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);  // nothing is ever written: poll() never finds the read end ready
    EventLoop loop;
    std::vector<short> calls;
    const auto watch = [&](short events) {
        loop.WatchFd(fds[0], events, [&](short revents) { calls.push_back(revents); });
    };
    const auto idle = [&] { loop.RunUntil([] { return false; }, 20); };

    // Before a timer far off: poll() does not wait for the descriptor.
    int ticks = 0;
    loop.SetTickHandler([&](int) { ++ticks; });
    loop.SetTimer(IDT_REPLY, kBoundMs);
    watch(POLLIN);
    loop.Signal(fds[0], POLLIN);
    ASSERT_TRUE(loop.RunUntil([&] { return !calls.empty(); }, 2 * kBoundMs));
    EXPECT_EQ(ticks, 0);
    loop.KillTimer(IDT_REPLY);
    idle();
    EXPECT_EQ(calls, std::vector<short>{POLLIN});

    // Kept while the watch asks for other events.
    calls.clear();
    watch(POLLOUT);
    loop.Signal(fds[0], POLLIN);
    idle();
    EXPECT_TRUE(calls.empty());
    watch(POLLIN);
    ASSERT_TRUE(loop.RunUntil([&] { return !calls.empty(); }, kBoundMs));
    EXPECT_EQ(calls, std::vector<short>{POLLIN});

    // Dropped with the watch.
    calls.clear();
    loop.Signal(fds[0], POLLIN);
    loop.UnwatchFd(fds[0]);
    watch(POLLIN);
    idle();
    EXPECT_TRUE(calls.empty());
    loop.UnwatchFd(fds[0]);
    close(fds[0]);
    close(fds[1]);
}
#endif

}  // namespace
}  // namespace lw
