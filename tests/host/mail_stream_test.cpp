// The portable stream layer over a scripted socket layer: the paths a real loopback socket
// reaches only on one platform (the close event with data still queued) or never (creation);
// and the hold the socket layers read into while a send waits.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/socket_errors.h"
#include "platform/mail_stream.h"

namespace lw {
namespace {

class ScriptedSocket : public StreamSocket {
public:
    struct Read {
        std::string bytes;  // what one Receive() returns, unless it fails
        int error = 0;      // when not 0, Receive() fails with it
    };
    std::deque<Read> reads;
    int openError = 0;
    OpenStage openStage = OpenStage::kConnect;
    int opens = 0, receives = 0, stops = 0;
    int asked = 0;  // the size of the last Receive()
    SocketEvents* events = nullptr;

    void SetEvents(SocketEvents* e) override { events = e; }
    int Open(std::string_view, int, OpenStage& stage) override {
        ++opens;
        stage = openStage;
        return openError;
    }
    std::string sent;
    int SendAll(std::string_view bytes) override {
        sent += bytes;
        return 0;
    }
    int Receive(char* buffer, int size, int& error) override {
        ++receives;
        asked = size;
        if (reads.empty()) {
            error = kWsaEWouldBlock;
            return -1;
        }
        Read r = reads.front();
        reads.pop_front();
        if (r.error != 0) {
            error = r.error;
            return -1;
        }
        EXPECT_LE(static_cast<int>(r.bytes.size()), size);
        r.bytes.copy(buffer, r.bytes.size());
        return static_cast<int>(r.bytes.size());
    }
    void StopReading() override { ++stops; }
    void Close() override {}
};

struct Sink : MailDataSink {
    std::vector<std::pair<std::string, int>> got;
    std::function<void()> hook;
    std::vector<TlsOutcome> outcomes;
    void OnMailSockSecured(const TlsOutcome& outcome) override { outcomes.push_back(outcome); }
    void OnMailSockData(const char* data, std::size_t size, int code) override {
        got.emplace_back(data != nullptr ? std::string(data, size) : std::string(), code);
        if (hook) hook();
    }
};

// A session with the shape of a real one and none of its cryptography: the handshake is the
// server's "HELLO", a record is bytes XORed with 0x55 up to a 0xFF byte (released only whole, as
// real records are), and the certificate is what the test says.
class ToySession : public TlsEngine {
public:
    explicit ToySession(PeerCertificate certificate) : certificate_(std::move(certificate)) {}
    bool Begin(std::string_view serverName, std::string& out) override {
        out += "CLIENTHELLO " + std::string(serverName);
        return true;
    }
    bool Receive(std::string_view in, std::string& out, std::string& plain) override {
        for (char c : in) {
            if (done_) {
                if (c == '!') return false;  // a broken record
                if (c == '\xff') {
                    plain += record_;
                    record_.clear();
                } else {
                    record_ += static_cast<char>(c ^ 0x55);
                }
                continue;
            }
            hello_ += c;
            if (hello_ == "HELLO") {
                done_ = true;
                out += "FINISHED";
            } else if (std::string_view("HELLO").substr(0, hello_.size()) != hello_) {
                return false;
            }
        }
        return true;
    }
    bool HandshakeDone() const override { return done_; }
    bool Seal(std::string_view plain, std::string& out) override {
        out += Encrypt(plain);
        return true;
    }
    PeerCertificate Certificate() override { return certificate_; }
    std::string Description() const override { return "TOY"; }
    std::string FailureText() const override { return "not a hello"; }

    static std::string Encrypt(std::string_view plain) {
        std::string out;
        for (char c : plain) out += static_cast<char>(c ^ 0x55);
        return out + '\xff';
    }

private:
    PeerCertificate certificate_;
    std::string hello_;
    std::string record_;
    bool done_ = false;
};

class MailStreamTest : public ::testing::Test {
protected:
    MailStreamTest()
        : socket_(new ScriptedSocket),
          stream_(std::unique_ptr<StreamSocket>(socket_), [this] { return std::make_unique<ToySession>(certificate_); }) {
        certificate_.sha256 = std::string(64, 'A');
        certificate_.chainTrusted = certificate_.nameMatches = true;
    }
    int Open() { return stream_.OpenConnection("pop.example", 110, STEP_GREETING, sink_, label_, text_, nullptr); }

    PeerCertificate certificate_;
    ScriptedSocket* socket_;  // owned by stream_
    MailStream stream_;
    Sink sink_;
    std::string label_, text_;
};

TEST_F(MailStreamTest, CloseEventDrainsQueuedDataThenReportsTheEndOnce) {
    struct Case {
        const char* name;
        std::deque<ScriptedSocket::Read> reads;
        int closeError;
        std::vector<std::pair<std::string, int>> expected;
    };
    // A NUL is an ordinary byte of a read.
    const std::string a = std::string(100, 'a') + '\0' + std::string(153, 'a'), b(92, 'b');
    const Case cases[] = {
        {"orderly, data queued", {{a}, {b}, {""}}, 0, {{a, STEP_STAT_REPLY}, {b, STEP_STAT_REPLY}, {"", STEP_CLOSED}}},
        {"orderly, nothing left", {}, 0, {{"", STEP_CLOSED}}},
        {"read fails while draining", {{a}, {"", 10054}}, 0, {{a, STEP_STAT_REPLY}, {"", -1}}},
        {"broken connection", {{a}}, 10053, {{"", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.got.clear();
        ASSERT_EQ(Open(), 0);
        socket_->reads = c.reads;
        stream_.SendData("STAT\r\n", STEP_STAT_REPLY);
        socket_->events->OnSocketClosed(c.closeError);
        // Late events of the same connection report nothing more.
        socket_->events->OnSocketReadable();
        socket_->events->OnSocketClosed(0);
        EXPECT_EQ(sink_.got, c.expected);
        stream_.Close();
    }
}

TEST_F(MailStreamTest, NothingToReadIsNotADelivery) {
    ASSERT_EQ(Open(), 0);
    socket_->events->OnSocketReadable();
    EXPECT_TRUE(sink_.got.empty());
    EXPECT_EQ(socket_->stops, 0);
}

TEST_F(MailStreamTest, DrainStopsWhenTheSinkOpensTheNextConnection) {
    ASSERT_EQ(Open(), 0);
    socket_->reads = {{"+OK bye\r\n"}, {"+OK next\r\n"}};
    sink_.hook = [&] {
        sink_.hook = nullptr;
        stream_.Close();
        EXPECT_EQ(Open(), 0);
    };
    socket_->events->OnSocketClosed(0);
    EXPECT_EQ(sink_.got, (std::vector<std::pair<std::string, int>>{{"+OK bye\r\n", STEP_GREETING}}));
    EXPECT_EQ(socket_->receives, 1);
    EXPECT_EQ(socket_->stops, 0);
    // The new connection reads normally.
    socket_->events->OnSocketReadable();
    EXPECT_EQ(sink_.got.back(), (std::pair<std::string, int>{"+OK next\r\n", STEP_GREETING}));
}

// One large receive reaches the sink as the reads of 254 bytes that separate receives would
// have been: each with the step code of its moment, and none after the sink closes the
// connection.
TEST_F(MailStreamTest, OneReceiveIsHandedOnInReadsOf254) {
    std::string bytes;
    for (int i = 0; i < 700; ++i) bytes += static_cast<char>(i % 251);  // NULs among them
    const std::string a = bytes.substr(0, 254), b = bytes.substr(254, 254), c = bytes.substr(508);
    using Got = std::vector<std::pair<std::string, int>>;
    struct Case {
        const char* name;
        std::function<void(std::size_t piece)> hook;  // runs inside the delivery of each piece
        Got expected;  // of the receive and of one more readable event after it
    };
    const Case cases[] = {
        {"as they come", nullptr,
         {{a, STEP_STAT_REPLY}, {b, STEP_STAT_REPLY}, {c, STEP_STAT_REPLY}, {"+OK\r\n", STEP_STAT_REPLY}}},
        {"a command sent in between",
         [&](std::size_t piece) {
             if (piece == 1) stream_.SendData("UIDL\r\n", STEP_UIDL_LIST);
         },
         {{a, STEP_STAT_REPLY}, {b, STEP_UIDL_LIST}, {c, STEP_UIDL_LIST}, {"+OK\r\n", STEP_UIDL_LIST}}},
        {"closed in between",
         [&](std::size_t piece) {
             if (piece == 2) stream_.Close();
         },
         {{a, STEP_STAT_REPLY}, {b, STEP_STAT_REPLY}}},
        {"the next connection opened in between",
         [&](std::size_t piece) {
             if (piece != 2) return;
             stream_.Close();
             EXPECT_EQ(Open(), 0);
         },
         {{a, STEP_STAT_REPLY}, {b, STEP_STAT_REPLY}, {"+OK\r\n", STEP_GREETING}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.got.clear();
        ASSERT_EQ(Open(), 0);
        stream_.SendData("STAT\r\n", STEP_STAT_REPLY);
        sink_.hook = [&] {
            if (c.hook) c.hook(sink_.got.size());
        };
        socket_->reads = {{bytes}};
        socket_->receives = 0;
        socket_->events->OnSocketReadable();
        EXPECT_EQ(socket_->receives, 1);
        EXPECT_EQ(socket_->asked, kStreamReadSize);
        socket_->reads = {{"+OK\r\n"}};
        socket_->events->OnSocketReadable();
        EXPECT_EQ(sink_.got, c.expected);
        sink_.hook = nullptr;
        stream_.Close();
    }
}

TEST_F(MailStreamTest, FailedOpenNamesTheStepAndTheText) {
    struct Case {
        OpenStage stage;
        int error;
        std::string label, text;
    };
    const Case cases[] = {
        {OpenStage::kResolve, 11001, "Connect()", "ソケットは Bind を使ってバインドされていません。"},
        {OpenStage::kCreate, 10024, "Create()", "利用できるファイル ディスクリプタがありません。"},
        {OpenStage::kConnect, 10061, "Connect()", "その他エラー"},
    };
    for (const Case& c : cases) {
        socket_->openStage = c.stage;
        socket_->openError = c.error;
        EXPECT_EQ(Open(), 1) << c.error;
        EXPECT_EQ(label_, c.label) << c.error;
        EXPECT_EQ(text_, c.text) << c.error;
        EXPECT_EQ(stream_.SendData("QUIT\r\n", STEP_END), -1) << c.error;
    }
}

// A protected connection: the outcome comes before any byte, every decrypted byte is handed on
// in reads of at most 254 bytes within the same event, and nothing of the stream goes out
// before the certificate is accepted.
TEST_F(MailStreamTest, ProtectedStreamReportsTheHandshakeThenTheSameReads) {
    const TlsRequest request{"pop.example", ""};
    ASSERT_EQ(stream_.OpenConnection("pop.example", 995, STEP_GREETING, sink_, label_, text_, &request), 0);
    EXPECT_EQ(socket_->sent, "CLIENTHELLO pop.example");
    EXPECT_EQ(stream_.SendData("USER a\r\n", STEP_GREETING), -1);  // not before the handshake
    // The handshake's end, then one record of two replies, 600 bytes, arriving in reads of 3,
    // 254, 254 and the rest: the replies come whole with the last read.
    const std::string replies = "+OK " + std::string(300, 'g') + "\r\n+OK " + std::string(290, 'u') + "\r\n";
    const std::string wire = "HELLO" + ToySession::Encrypt(replies);
    socket_->reads = {{wire.substr(0, 3)}, {wire.substr(3, 254)}, {wire.substr(257, 254)}, {wire.substr(511)}};
    socket_->events->OnSocketReadable();
    EXPECT_TRUE(sink_.outcomes.empty());
    socket_->events->OnSocketReadable();
    ASSERT_EQ(sink_.outcomes.size(), 1u);
    socket_->events->OnSocketReadable();
    EXPECT_TRUE(sink_.got.empty());
    socket_->events->OnSocketReadable();
    EXPECT_EQ(sink_.outcomes[0].fault, TlsFault::kNone);
    EXPECT_EQ(sink_.outcomes[0].description, "TOY");
    EXPECT_EQ(socket_->sent, "CLIENTHELLO pop.exampleFINISHED");
    std::string joined;
    for (const auto& [bytes, code] : sink_.got) {
        EXPECT_LE(bytes.size(), static_cast<std::size_t>(kSocketReadSize));
        EXPECT_EQ(code, STEP_GREETING);
        joined += bytes;
    }
    EXPECT_EQ(joined, replies);
    EXPECT_EQ(sink_.got.size(), 3u);  // 254 + 254 + 98, all from the second event
    socket_->sent.clear();
    EXPECT_EQ(stream_.SendData("USER a\r\n", STEP_USER_OK), 8);
    EXPECT_EQ(socket_->sent, ToySession::Encrypt("USER a\r\n"));
    // A broken record ends the stream like a failed read.
    socket_->reads = {{"!"}};
    socket_->events->OnSocketReadable();
    EXPECT_EQ(sink_.got.back(), (std::pair<std::string, int>{"", STEP_END}));
}

TEST_F(MailStreamTest, AHandshakeThatFailsStopsTheConnection) {
    struct Case {
        const char* name;
        std::deque<ScriptedSocket::Read> reads;
        bool trusted;
        std::string pin;
        int closeError;  // -1: no close event
        TlsFault fault;
    };
    const std::string hash(64, 'A');
    const Case cases[] = {
        {"untrusted", {{"HELLO" + ToySession::Encrypt("+OK\r\n")}}, false, "", -1, TlsFault::kUntrusted},
        {"untrusted but pinned", {{"HELLO" + ToySession::Encrypt("+OK\r\n")}}, false, hash, -1, TlsFault::kNone},
        {"not a handshake", {{"+OK plain\r\n"}}, true, "", -1, TlsFault::kHandshake},
        {"closed in the handshake", {{"HEL"}, {""}}, true, "", 0, TlsFault::kHandshake},
        {"reset in the handshake", {{"HEL"}}, true, "", 10054, TlsFault::kHandshake},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        certificate_.chainTrusted = c.trusted;
        sink_.got.clear();
        sink_.outcomes.clear();
        const TlsRequest request{"pop.example", c.pin};
        ASSERT_EQ(stream_.OpenConnection("pop.example", 995, STEP_GREETING, sink_, label_, text_, &request), 0);
        socket_->reads = c.reads;
        const int stopsBefore = socket_->stops;
        if (c.closeError >= 0)
            socket_->events->OnSocketClosed(c.closeError);
        else
            socket_->events->OnSocketReadable();
        ASSERT_EQ(sink_.outcomes.size(), 1u);
        EXPECT_EQ(sink_.outcomes[0].fault, c.fault);
        if (c.fault == TlsFault::kNone) {
            EXPECT_EQ(sink_.got, (std::vector<std::pair<std::string, int>>{{"+OK\r\n", STEP_GREETING}}));
        } else {
            EXPECT_TRUE(sink_.got.empty());  // the outcome is the only report
            EXPECT_EQ(socket_->stops, stopsBefore + 1);
            EXPECT_EQ(stream_.SendData("QUIT\r\n", STEP_END), -1);
            socket_->events->OnSocketClosed(0);
            EXPECT_EQ(sink_.outcomes.size(), 1u);
        }
        stream_.Close();
    }
}

// STLS: plain until the engine asks, protected after.
TEST_F(MailStreamTest, StartTlsSwitchesTheOpenStream) {
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(stream_.SendData("STLS\r\n", STEP_STLS_REPLY), 6);
    EXPECT_EQ(socket_->sent, "STLS\r\n");
    EXPECT_EQ(stream_.StartTls(TlsRequest{"pop.example", ""}, STEP_TLS_HANDSHAKE), 0);
    EXPECT_EQ(stream_.StartTls(TlsRequest{"pop.example", ""}, STEP_TLS_HANDSHAKE), -1);  // once only
    EXPECT_EQ(socket_->sent, "STLS\r\nCLIENTHELLO pop.example");
    socket_->reads = {{"HELLO"}};
    socket_->events->OnSocketReadable();
    ASSERT_EQ(sink_.outcomes.size(), 1u);
    EXPECT_EQ(sink_.outcomes[0].fault, TlsFault::kNone);
    EXPECT_TRUE(sink_.got.empty());
    socket_->sent.clear();
    EXPECT_EQ(stream_.SendData("USER a\r\n", STEP_USER_OK), 8);
    EXPECT_EQ(socket_->sent, ToySession::Encrypt("USER a\r\n"));
}

// A reader of scripted results, then kWsaEWouldBlock.
ReceiveHold::Reader Script(std::deque<ScriptedSocket::Read>& reads, int& calls) {
    return [&reads, &calls](char* buffer, int size, int& error) {
        ++calls;
        if (reads.empty()) {
            error = kWsaEWouldBlock;
            return -1;
        }
        const ScriptedSocket::Read r = reads.front();
        reads.pop_front();
        if (r.error != 0) {
            error = r.error;
            return -1;
        }
        EXPECT_LE(static_cast<int>(r.bytes.size()), size);
        return static_cast<int>(r.bytes.copy(buffer, r.bytes.size()));
    };
}

TEST(ReceiveHold, HandsOutWhatCameInOrderThenTheEnd) {
    struct Case {
        const char* name;
        std::deque<ScriptedSocket::Read> reads;
        int calls;             // of the reader by the first Fill
        std::string takes;     // what Take(4) gives while bytes are pending, joined by '|'
        int end, endError;     // what the Take after them gives; -2 when nothing is pending
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"would block", {{"abc"}, {"de" + nul}}, 3, "abcd|e" + nul, -2, 0},
        {"end of the stream", {{"abc"}, {""}, {"never read"}}, 2, "abc", 0, 0},
        {"failure", {{"abcdefgh"}, {"", 10054}, {"never read"}}, 2, "abcd|efgh", -1, 10054},
        {"failure at once", {{"", 10053}}, 1, "", -1, 10053},
        {"nothing", {}, 1, "", -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<ScriptedSocket::Read> reads = c.reads;
        int calls = 0;
        ReceiveHold hold;
        hold.Fill(Script(reads, calls));
        EXPECT_EQ(calls, c.calls);
        std::string takes;
        char buffer[4];
        int error = 0;
        while (hold.Pending()) {
            const int n = hold.Take(buffer, sizeof buffer, error);
            if (n <= 0) {
                EXPECT_EQ(n, c.end);
                EXPECT_EQ(n < 0 ? error : 0, c.endError);
                break;
            }
            takes += (takes.empty() ? "" : "|") + std::string(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(takes, c.takes);
        EXPECT_FALSE(hold.Pending());
        EXPECT_EQ(hold.Full(), c.end != -2);
        // An ended hold reads nothing more.
        const int before = calls;
        hold.Fill(Script(reads, calls));
        EXPECT_EQ(calls == before, c.end != -2);
    }
}

TEST(ReceiveHold, StopsAtItsLimitAndGoesOnWhenBytesAreTaken) {
    // An endless stream of numbered bytes.
    std::size_t produced = 0;
    int calls = 0;
    const ReceiveHold::Reader flood = [&](char* buffer, int size, int&) {
        ++calls;
        for (int i = 0; i < size; ++i) buffer[i] = static_cast<char>(produced++ % 251);
        return size;
    };
    ReceiveHold hold;
    hold.Fill(flood);
    EXPECT_TRUE(hold.Full());
    EXPECT_EQ(produced, ReceiveHold::kLimit);
    const int full = calls;
    hold.Fill(flood);
    EXPECT_EQ(calls, full);

    std::string taken(1000, '\0');
    int error = 0;
    ASSERT_EQ(hold.Take(taken.data(), 1000, error), 1000);
    EXPECT_FALSE(hold.Full());
    hold.Fill(flood);
    EXPECT_EQ(produced, ReceiveHold::kLimit + 1000);
    std::string rest(kStreamReadSize, '\0');
    while (hold.Pending()) {
        const int n = hold.Take(rest.data(), kStreamReadSize, error);
        ASSERT_GT(n, 0);
        taken.append(rest, 0, static_cast<std::size_t>(n));
    }
    ASSERT_EQ(taken.size(), produced);
    for (std::size_t i = 0; i < taken.size(); ++i)
        ASSERT_EQ(taken[i], static_cast<char>(i % 251)) << i;
}

}  // namespace
}  // namespace lw
