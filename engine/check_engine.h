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

class CheckEngine : public MailDataSink {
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
    void OnMailSockData(const char* text, int code) override;  // WM_MAILSOCK_DATA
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
    void SaveSeenLists();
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
    std::string ReceiveBuffer;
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
    // A single-line reply this long without its CR LF is judged as it stands.
    static constexpr std::size_t kMaxSingleLineReply = 16 * 1024;

private:
    enum class DeleResult { kMore, kLast, kFailed };

    int StartAccountCheck(int index);
    void EndDialogue(int result);
    void FinishDialogue(int result);
    void ArmReplyTimer();
    void KillReplyTimer();
    // Sends a command and writes its log line; the count sent or -1.
    int SendData(std::string_view command, int stepCode);
    int NextStepCode();

    int HandleLoginStep(int step, std::string_view reply);
    int HandleStatReply(std::string_view reply);
    int HandleListing(std::string_view listing);
    int HandleHeaders(std::string_view text);
    int HandleSaveCopy(std::string_view text);
    DeleResult DeleOperation();
    int QuitOperation();
    void StartDeletionPhase();
    void AbandonDeletions();

    // Dispatcher helpers.
    bool SingleLineComplete() const;
    bool MultiLineComplete();
    void EmptyReceiveBuffer();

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

    bool connected_ = false;        // the dialogue's connection was made
    bool statusLineDone_ = false;   // the status line of the awaited multi-line reply was taken off
    std::size_t scannedTo_ = 0;     // the terminator search of the receive buffer resumes here
    int saveBatches_ = 0;           // save batches started in this dialogue
    bool replyTimerArmed_ = false;
};

}  // namespace lw
