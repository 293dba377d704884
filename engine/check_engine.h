// The mail check engine: the POP3 dialogue with one account at a time, the check cycle
// over all accounts, and what the user is told at its moments. It runs on one thread and
// reaches the world only through the host interfaces.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host.h"
#include "engine/reply_collector.h"
#include "engine/seen_list.h"
#include "settings/records.h"

namespace lw {

// One row of the result list.
struct ReceivedMail {
    std::string Content;  // "HH:MM  " and the account name, or empty
    std::string Subject;  // decoded Subject, or the error message
    std::string Sender;   // decoded From, or the reply, command or other detail
};

inline constexpr std::string_view kProductName = "Larkwhistler";
inline constexpr std::string_view kCheckingTooltip = "Now Mail Checking!!!";

class CheckEngine final : public MailDataSink {
public:
    struct Host {
        MailTransport& transport;
        TimerHost& timers;
        SystemClock& clock;
        Connectivity& connectivity;
        Notifier& notifier;
    };

    // `settingsDir` holds the seen-mail files and "Erased.txt".
    CheckEngine(AccountStore& accounts, CheckOptions& options, std::filesystem::path settingsDir, Host host);

    // --- messages and commands ---
    void OnCheckAccount(int index);                          // WM_CHECK_ACCOUNT
    void OnMailSockData(const char* data, std::size_t size, int code) override;  // WM_MAILSOCK_DATA
    void OnMailSockSecured(const TlsOutcome& outcome) override;
    void OnTimer(int id);
    void CheckCommand();
    void RecheckAllCommand();
    void StartCheckCycle();
    void EndCheckCycle();
    void AbortCheck();
    void ResetNotification();
    void ArmCycleTimers();
    void KillCycleTimers();
    // At start-up: the first-check timer when automatic checks are on, else the cycle timers.
    void ArmStartupTimers();
    // Ends a running check for shut-down: no further account is started.
    void EndRunningCheck();

    // --- seen lists ---
    void LoadSeenLists();
    // Keeps the seen lists with their accounts when account `index` has been deleted.
    void OnAccountDeleted(int index);

    // --- shared helpers ---
    void AddResultRow(std::string_view first, std::string_view second, std::string_view third);
    void ReportError(std::string_view account, std::string_view message, std::string_view detail);
    void AppendLog(std::string_view line);
    std::string GetHeaderField(std::string_view text, std::string_view key) const;
    // The hours and minutes "HH:MM" of the current local time.
    std::string CurrentHourMinute();

    // --- state the views read ---
    std::vector<ReceivedMail> ResultList;
    std::vector<std::string> ProtocolLog;
    SeenList SeenLists[kMaxAccounts];
    std::vector<std::int32_t> StepQueue;
    std::int32_t StepPosition = 0;
    std::vector<std::int32_t> DeleteList;
    std::int32_t MessageCount = 0;
    std::int32_t CurrentMessage = 0;
    std::int32_t ListPosition = 0;
    std::int32_t ReplyTicks = 0;
    std::int32_t CurrentAccount = 0;
    std::int32_t SaveIndex = 1;
    bool Checking = false;
    bool NewMailNotice = false;
    bool ErrorOccurred = false;
    bool StartupResultsShown = false;
    std::int32_t BlinkPhase = 0;
    std::int32_t CountSnapshot[kMaxAccounts] = {};
    std::int32_t AddrCountSnapshot[kMaxAccounts][kMaxAddresses] = {};
    std::string TotalsText;  // of the last cycle end

    // A save batch refused this many times in one dialogue ends it without deleting.
    static constexpr int kMaxSaveBatches = 3;
    // Size caps of the replies: a server that never ends a reply fails that step instead.
    static constexpr std::size_t kMaxLineReply = 4 * 1024;
    static constexpr std::size_t kMaxHeaderReply = 1024 * 1024;
    static constexpr std::size_t kMaxCopyReply = 16 * 1024 * 1024;
    // A listing line holds a message number and a UID of at most 70 bytes.
    static constexpr std::size_t kListingBytesPerMessage = 100;
    static constexpr std::size_t kMaxCapaReply = 16 * 1024;
    // TOP commands awaiting their replies at most, on a server that takes them pipelined: a window
    // costs one round trip, and the bytes bound keeps what the server must buffer small.
    static constexpr int kPipelineCommands = 1000;
    static constexpr std::size_t kPipelineBytes = 16 * 1024;
    // The least a top-up sends while replies are still on their way (but for the last commands).
    static constexpr int kPipelineRefill = 64;

private:
    // Where the dialogue's connection stands.
    enum class Link {
        kNone,       // no connection was made
        kInStep,     // every command sent so far has had its reply, or awaits it
        kOutOfStep,  // an awaited reply was given up (time-out, abort, too long): read nothing more
        kLost,       // the server closed it or a read failed: send nothing more either
    };
    // What a step handler tells the dispatcher.
    static constexpr int kWait = 0;
    static constexpr int kEnd = -1;
    static constexpr int kSuperseded = -3;  // a wait inside a send ended this dialogue meanwhile
    // Where a listed message stands in the dialogue, from the first unseen one on.
    enum class Handling {
        kPending,  // its header has not been handled (or it awaits its deletion)
        kSeen,     // handled: its UID is in the seen list
        kDeleted,  // its DELE was answered; seen once QUIT is answered too
    };
    struct ListedMessage {
        std::string uid;
        Handling handling = Handling::kPending;
    };

    int StartAccountCheck(int index);
    void EndDialogue(int result);
    void FinishDialogue(int result);
    void CloseAndGoOn(int result);
    void ArmReplyTimer();
    void KillReplyTimer();
    // Sends a command and writes its log line; the count sent or -1.
    int SendData(std::string_view command, int stepCode);
    // Sends a command whose reply is awaited at `step` and arms the reply timer. kWait when
    // sent; kEnd after reporting `failure` with the command (or `shown` in its place);
    // kSuperseded when the dialogue ended during the send.
    int SendCommand(std::string_view command, int step, std::string_view failure, std::string_view shown = {});
    int NextStepCode();
    void Expect(int step);

    // Dispatcher helpers.
    void CollectReplies();
    int HandleReply(int step, std::string reply);
    void OnReplyTooLong(int step);
    void OnReplyTimeout();
    void OnConnectionLost();

    int HandleLoginStep(int step, std::string_view reply);
    // The command that follows an accepted login step.
    int SendLoginCommand(int step, std::string_view reply);
    int HandleStlsReply(std::string_view reply);
    // The row for a reply that never came: the time-out's, or STARTTLS refused.
    void ReportNoReply();
    int HandleStatReply(std::string_view reply);
    int HandleListing(std::string_view listing);
    int HandleCapaReply(std::string_view reply);
    // Sends the TOP commands the window has room for: one while none is awaited in lock-step,
    // else up to the window's bounds in one write.
    int SendTops();
    int HandleHeaders(std::string_view text);
    int HandleSaveCopy(std::string_view text);
    int HandleDeleReply();
    int HandleQuitReply(std::string_view reply);
    int DeleOperation();
    void StartDeletionPhase();
    void AbandonDeletions();

    // The seen-list bookkeeping of the listed messages.
    ListedMessage* Listed(int messageNumber);
    void MarkSeen(int messageNumber);
    void SettleSeenList();

    void IndicateCycleStart();
    void IndicateAbort();
    void BlinkTick();
    void NotifyCycleEnd();
    void PlayAccountSound(const ServerAccount& account);
    bool CountersChanged() const;

    ServerAccount& Account() { return accounts_.Accounts[CurrentAccount]; }
    std::string_view AccountName();

    AccountStore& accounts_;
    CheckOptions& options_;
    std::filesystem::path settingsDir_;
    Host host_;

    ReplyCollector collector_;      // the receive buffer
    Link link_ = Link::kNone;
    int awaited_ = STEP_END;        // the step whose reply is awaited
    unsigned dialogue_ = 0;         // changes when a dialogue starts and when it ends
    bool dialogueActive_ = false;   // between the start of an account's dialogue and its end
    bool listingComplete_ = false;  // this dialogue received a whole UIDL listing (or STAT 0)
    std::vector<ListedMessage> listed_;  // messages from the first unseen one on
    int firstListed_ = 0;           // the message number of listed_[0]
    int deleAwaited_ = 0;           // the message whose DELE reply is awaited
    int quitResult_ = kEnd;         // how the dialogue ends once QUIT is answered
    bool copyFailureReported_ = false;
    int saveBatches_ = 0;           // save batches started in this dialogue
    bool replyTimerArmed_ = false;
    bool tlsPending_ = false;       // a handshake runs: nothing may be sent until its outcome
    bool tlsDone_ = false;          // this dialogue's connection is protected
    std::string greeting_;          // kept across STLS for the APOP timestamp
    bool pipelining_ = false;       // the server announced PIPELINING: TOPs go out ahead
    int topStep_ = STEP_END;        // the step code of the TOP replies
    int lastTop_ = 0;               // the last message number a TOP is sent for
    int topsSent_ = 0;              // the last message number whose TOP was sent
    std::size_t topBytesAhead_ = 0; // bytes of the TOP commands whose replies are awaited
    bool topUpDue_ = false;         // replies were handled: the window has room again
    int skipReplies_ = 0;           // replies to TOPs sent ahead, to pass over before the awaited one
    bool endingCheck_ = false;      // the running check is being ended for shut-down
};

}  // namespace lw
