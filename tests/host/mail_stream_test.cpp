// The portable stream layer over a scripted socket layer: the paths a real loopback socket
// reaches only on one platform (the close event with data still queued) or never (creation).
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
    SocketEvents* events = nullptr;

    void SetEvents(SocketEvents* e) override { events = e; }
    int Open(std::string_view, int, OpenStage& stage) override {
        ++opens;
        stage = openStage;
        return openError;
    }
    int SendAll(std::string_view) override { return 0; }
    int Receive(char* buffer, int size, int& error) override {
        ++receives;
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

class MailStreamTest : public ::testing::Test {
protected:
    MailStreamTest() : socket_(new ScriptedSocket), stream_(std::unique_ptr<StreamSocket>(socket_)) {}
    int Open() { return stream_.OpenConnection("pop.example", 110, STEP_GREETING, sink_, label_, text_, nullptr); }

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

}  // namespace
}  // namespace lw
