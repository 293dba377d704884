#include "engine/check_engine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/header_decode.h"
#include "engine/login_texts.h"
#include "engine/md5.h"
#include "text/files.h"
#include "text/cp932.h"

namespace lw {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kAdvertisingMarker = "未承諾広告※";
constexpr std::string_view kTopFailed = "TOP の取得に失敗しました。";
constexpr std::string_view kDeleteFailed = "メールの削除に失敗しました。";
constexpr std::string_view kUidlFailed = "UIDL の取得に失敗しました。";
constexpr std::string_view kCopyFailed = "削除メールの保存に失敗しました。";
constexpr std::size_t kLogLineBytes = 255;  // a 256-byte line buffer
constexpr std::size_t kListingLineBytes = 255;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string Format(const char* format, int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

const LoginStepTexts& TextsOf(int step) {
    for (const auto& t : kLoginTexts)
        if (t.step == step) return t;
    return kLoginTexts[0];
}

// The message count of a STAT reply: the leading digits of its second blank-separated piece;
// -1 when that piece has none.
int ParseStatCount(std::string_view reply) {
    reply = reply.substr(0, 255);
    std::size_t i = 0;
    auto skipBlanks = [&] { while (i < reply.size() && reply[i] == ' ') ++i; };
    skipBlanks();
    while (i < reply.size() && reply[i] != ' ') ++i;  // first piece
    skipBlanks();
    long long count = 0;
    const std::size_t digits = i;
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && count < 1'000'000'000) count = count * 10 + (reply[i++] - '0');
    return i == digits ? -1 : static_cast<int>(count);
}

// The second blank-separated piece of a listing line, or empty.
std::string_view SecondPiece(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && line[i] != ' ') ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ') ++end;
    return line.substr(i, end - i);
}

bool IsMidiPath(const Path261& path) {
    std::string_view p = path.view();
    return p.size() >= 3 && ToLowerSingleByte(p.substr(p.size() - 3)) == "mid";
}

}  // namespace

CheckEngine::CheckEngine(AccountStore& accounts, CheckOptions& options, std::filesystem::path settingsDir, Host host)
    : accounts_(accounts), options_(options), settingsDir_(std::move(settingsDir)), host_(host) {}

std::string_view CheckEngine::AccountName() {
    if (CurrentAccount < 0 || CurrentAccount >= kMaxAccounts) return {};
    return Account().SvrName.view();
}

// ---------------------------------------------------------------- rows and log

std::string CheckEngine::CurrentHourMinute() {
    LocalTime t = host_.clock.Now();
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    std::string stamp = FormatTimestamp(tm);
    return stamp.size() >= 16 ? stamp.substr(11, 5) : stamp;
}

void CheckEngine::AddResultRow(std::string_view first, std::string_view second, std::string_view third) {
    if (first.empty() && second.empty() && third.empty()) return;
    ReceivedMail row;
    if (!first.empty()) row.Content = CurrentHourMinute() + "  " + std::string(first);
    row.Subject = second;
    row.Sender = third;
    ResultList.push_back(std::move(row));
}

void CheckEngine::ReportError(std::string_view account, std::string_view message, std::string_view detail) {
    AddResultRow(account, message, detail);
    ErrorOccurred = true;
}

void CheckEngine::AppendLog(std::string_view line) { ProtocolLog.emplace_back(line); }

int CheckEngine::SendData(std::string_view command, int stepCode) {
    // Written before the send: a wait inside it may run the next dialogue, whose lines come after.
    // A write of several commands logs each on its own line.
    for (std::string_view rest = command; !rest.empty();) {
        const std::size_t end = rest.find(kCrLf);
        const std::string_view one = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 2);
        rest.remove_prefix(one.size());
        std::string shown = StartsWith(one, "PASS") ? std::string("PASS *****")
                                                    : std::string(one.substr(0, one.size() >= 2 ? one.size() - 2 : 0));
        std::string line = "  送信文字列 [ " + shown + " ]";
        line.resize(PrefixAtCharBoundary(line, kLogLineBytes));
        AppendLog(line);
    }
    int sent = host_.transport.SendData(command, stepCode);
    return sent < 0 ? -1 : sent;
}

int CheckEngine::SendCommand(std::string_view command, int step, std::string_view failure, std::string_view shown) {
    const unsigned mine = dialogue_;
    awaited_ = step;
    Expect(step);
    const int sent = SendData(command, step);
    if (dialogue_ != mine) return kSuperseded;
    if (sent < 0) {
        ReportError(AccountName(), failure, shown.empty() ? command : shown);
        return kEnd;
    }
    ArmReplyTimer();
    return kWait;
}

// ---------------------------------------------------------------- timers

void CheckEngine::ArmReplyTimer() {
    host_.timers.SetTimer(IDT_REPLY, kReplyPeriodMs);
    ReplyTicks = 0;
    replyTimerArmed_ = true;
}

void CheckEngine::KillReplyTimer() {
    host_.timers.KillTimer(IDT_REPLY);
    replyTimerArmed_ = false;
}

void CheckEngine::ArmCycleTimers() {
    host_.timers.SetTimer(IDT_AUTOCHECK, options_.CfgTiming * 60000);
    host_.timers.SetTimer(IDT_BLINK, kBlinkPeriodMs);
}

void CheckEngine::KillCycleTimers() {
    host_.timers.KillTimer(IDT_AUTOCHECK);
    host_.timers.KillTimer(IDT_BLINK);
}

void CheckEngine::ArmStartupTimers() {
    if (options_.CfgTimer)
        host_.timers.SetTimer(IDT_FIRSTCHECK, kFirstCheckDelayMs);
    else
        ArmCycleTimers();
}

void CheckEngine::OnTimer(int id) {
    if (id == IDT_AUTOCHECK && !Checking && options_.CfgTimer) {
        NewMailNotice = false;
        StartCheckCycle();
    } else if (id == IDT_BLINK && NewMailNotice) {
        BlinkTick();
    } else if (id == IDT_REPLY) {
        // A tick already queued when the timer was killed belongs to no dialogue.
        if (!replyTimerArmed_ || ++ReplyTicks < options_.CfgTimeout) return;
        OnReplyTimeout();
    } else if (id == IDT_FIRSTCHECK) {
        NewMailNotice = false;
        StartCheckCycle();
        host_.timers.KillTimer(IDT_FIRSTCHECK);
        ArmCycleTimers();
    }
}

void CheckEngine::ReportNoReply() {
    if (awaited_ == STEP_STLS_REPLY)
        AddResultRow(AccountName(), TlsFaultText(TlsFault::kStartTlsRefused), "STLS");
    else
        AddResultRow(AccountName(), "タイムアウトエラー", Format("%d", StepPosition));
    ErrorOccurred = true;
}

void CheckEngine::OnReplyTimeout() {
    KillReplyTimer();
    ReportNoReply();
    if (!dialogueActive_) return;
    // The late reply, if it ever comes, must not be taken for the reply to a later command.
    if (link_ == Link::kInStep) link_ = Link::kOutOfStep;
    EndDialogue(kEnd);
}

// ---------------------------------------------------------------- cycle

void CheckEngine::CheckCommand() {
    if (Checking)
        AbortCheck();
    else
        StartCheckCycle();
}

void CheckEngine::RecheckAllCommand() {
    if (Checking) {
        AbortCheck();
        return;
    }
    for (int a = 0; a < std::clamp(accounts_.SvrCount, 0, kMaxAccounts); ++a) {
        SeenLists[a].Clear();
        accounts_.NewCount[a] = 0;
        std::fill(std::begin(accounts_.AddrNewCount[a]), std::end(accounts_.AddrNewCount[a]), 0);
    }
    NewMailNotice = false;
    CheckCommand();
}

void CheckEngine::StartCheckCycle() {
    if (!host_.connectivity.IsOnline()) return;
    std::copy(std::begin(accounts_.NewCount), std::end(accounts_.NewCount), CountSnapshot);
    for (int a = 0; a < kMaxAccounts; ++a)
        std::copy(std::begin(accounts_.AddrNewCount[a]), std::end(accounts_.AddrNewCount[a]), AddrCountSnapshot[a]);
    if (options_.CfgProtLog) {
        AppendLog("");
        AppendLog("チェック開始 ---[" + CurrentHourMinute() + "]---  ");
    }
    Checking = true;
    CurrentAccount = 0;
    IndicateCycleStart();
    OnCheckAccount(0);
}

void CheckEngine::EndCheckCycle() {
    KillReplyTimer();
    NotifyCycleEnd();
    Checking = false;
    host_.timers.SetTimer(IDT_AUTOCHECK, options_.CfgTiming * 60000);
}

void CheckEngine::AbortCheck() {
    KillReplyTimer();
    if (dialogueActive_) {
        EndDialogue(STEP_ABORT);
    } else if (Checking) {
        Checking = false;
        host_.timers.SetTimer(IDT_AUTOCHECK, options_.CfgTiming * 60000);
    }
    IndicateAbort();
    AddResultRow("", "ユーザーによって受信が中断されました。", "");
}

void CheckEngine::EndRunningCheck() {
    if (!Checking) return;
    endingCheck_ = true;
    if (dialogueActive_) {
        // The program is ending: no reply is waited for, so no deletion is started either.
        if (link_ == Link::kInStep) link_ = Link::kOutOfStep;
        EndDialogue(kEnd);
    } else {
        EndCheckCycle();
    }
    endingCheck_ = false;
}

// ---------------------------------------------------------------- account dialogue

void CheckEngine::OnCheckAccount(int index) {
    int result = StartAccountCheck(index);
    if (result != 1) return;
    ++CurrentAccount;
    if (CurrentAccount < accounts_.SvrCount && CurrentAccount < kMaxAccounts)
        OnCheckAccount(CurrentAccount);
    else
        EndCheckCycle();
}

int CheckEngine::StartAccountCheck(int index) {
    if (index < 0 || index >= kMaxAccounts) return 1;
    CurrentAccount = index;
    ServerAccount& account = Account();
    if (!account.SvrUse) return 1;
    if (options_.CfgProtLog) AppendLog(" サーバー接続開始 [" + account.SvrName.str() + "]");
    DeleteList.clear();
    StepQueue.clear();
    StepPosition = 0;
    MessageCount = CurrentMessage = ListPosition = 0;
    saveBatches_ = 0;
    copyFailureReported_ = false;
    collector_.Reset();
    listed_.clear();
    listingComplete_ = false;
    link_ = Link::kNone;
    tlsPending_ = account.SvrSecure == static_cast<int>(Security::kTls);
    tlsDone_ = false;
    greeting_.clear();
    pipelining_ = topUpDue_ = false;
    topsSent_ = lastTop_ = skipReplies_ = 0;
    topBytesAhead_ = 0;
    dialogueActive_ = true;
    const unsigned mine = ++dialogue_;
    if (account.SvrApop)
        StepQueue = {STEP_APOP_GREETING, STEP_LOGIN_OK, STEP_STAT_REPLY, STEP_UIDL_LIST, STEP_TOP_HEADER};
    else
        StepQueue = {STEP_GREETING, STEP_USER_OK, STEP_LOGIN_OK, STEP_STAT_REPLY, STEP_UIDL_LIST, STEP_TOP_HEADER};
    awaited_ = StepQueue[0];
    Expect(awaited_);
    ArmReplyTimer();
    std::string label, errorText;
    const TlsRequest request{account.SvrAddr.str(), account.SvrCertHash.str()};
    const int opened = host_.transport.OpenConnection(account.SvrAddr.view(), account.SvrPort, StepQueue[0], *this,
                                                      label, errorText, tlsPending_ ? &request : nullptr);
    // A time-out or an abort during the wait ended this dialogue (and may have started the next).
    if (dialogue_ != mine) return kSuperseded;
    if (opened == 0) {
        link_ = Link::kInStep;
        return 0;
    }
    if (opened == 2) {
        // No session could be made: say so at once rather than wait for the time-out.
        KillReplyTimer();
        tlsPending_ = false;
        ReportError(AccountName(), TlsFaultText(TlsFault::kHandshake), errorText);
        CloseAndGoOn(kEnd);
        return kSuperseded;
    }
    if (options_.CfgProtLog) {
        AppendLog(" サーバーへの接続に失敗しました。");
        AddResultRow(errorText, label, "");
    }
    ErrorOccurred = true;
    // The reply timer stays armed: the time-out closes this dialogue.
    return -1;
}

int CheckEngine::NextStepCode() {
    ++StepPosition;
    if (StepPosition < 0 || StepPosition >= static_cast<int>(StepQueue.size())) return STEP_END;
    return StepQueue[static_cast<std::size_t>(StepPosition)];
}

void CheckEngine::Expect(int step) {
    if (skipReplies_ > 0) {
        // The replies to TOPs sent ahead come first.
        collector_.Expect(ReplyCollector::Kind::kMultiLine, kMaxHeaderReply);
        return;
    }
    switch (step) {
        case STEP_UIDL_LIST: {
            const auto messages = static_cast<std::size_t>(std::max(MessageCount, 0)) + 1;
            collector_.Expect(ReplyCollector::Kind::kMultiLine, messages * kListingBytesPerMessage + kMaxLineReply);
            break;
        }
        case STEP_TOP_HEADER:
            collector_.Expect(ReplyCollector::Kind::kMultiLine, kMaxHeaderReply);
            break;
        case STEP_SAVE_COPY:
            collector_.Expect(ReplyCollector::Kind::kMultiLine, kMaxCopyReply);
            break;
        case STEP_CAPA_REPLY:
            collector_.Expect(ReplyCollector::Kind::kMultiLine, kMaxCapaReply);
            break;
        default:
            collector_.Expect(ReplyCollector::Kind::kLine, kMaxLineReply);
            break;
    }
}

void CheckEngine::OnMailSockData(const char* data, std::size_t size, int code) {
    if (code == STEP_ABORT) {
        if (dialogueActive_) EndDialogue(STEP_ABORT);
        return;
    }
    if (!dialogueActive_) return;
    if (code == STEP_END || code == STEP_CLOSED) {
        OnConnectionLost();
        return;
    }
    // Bytes on a connection out of step belong to a reply that was given up.
    if (link_ != Link::kInStep || data == nullptr || size == 0) return;
    if (collector_.Add(std::string_view(data, size)) == ReplyCollector::Status::kPartial) return;
    CollectReplies();
}

// Hands every complete reply to its step; what follows a reply in the same read is the start
// of the next one.
void CheckEngine::CollectReplies() {
    const unsigned mine = dialogue_;
    while (dialogueActive_ && dialogue_ == mine && link_ == Link::kInStep) {
        const ReplyCollector::Status status = collector_.Check();
        if (status == ReplyCollector::Status::kPartial) break;
        const int step = awaited_;
        if (status == ReplyCollector::Status::kTooLong) {
            OnReplyTooLong(step);
            return;
        }
        if (skipReplies_ > 0) {
            // A TOP sent ahead of the one that failed: lock-step would never have sent it.
            collector_.Take();
            --skipReplies_;
            Expect(awaited_);
            continue;
        }
        const int result = HandleReply(step, collector_.Take());
        if (result == kSuperseded || dialogue_ != mine) return;
        if (result == kEnd || result == STEP_ABORT) EndDialogue(result);
    }
    // One write per read refills the window for every reply the read completed.
    if (!topUpDue_ || !dialogueActive_ || dialogue_ != mine || link_ != Link::kInStep || awaited_ != topStep_ ||
        skipReplies_ > 0)
        return;
    topUpDue_ = false;
    const int result = SendTops();
    if (result == kSuperseded || dialogue_ != mine) return;
    if (result == kEnd) EndDialogue(kEnd);
}

int CheckEngine::HandleReply(int step, std::string reply) {
    switch (step) {
        case STEP_GREETING:
        case STEP_USER_OK:
        case STEP_LOGIN_OK:
        case STEP_APOP_GREETING:
            return HandleLoginStep(step, reply);
        case STEP_STAT_REPLY:
            MessageCount = 0;
            CurrentMessage = 0;
            ListPosition = 0;
            return HandleStatReply(reply);
        case STEP_UIDL_LIST:
            if (StartsWith(reply, "-ERR")) return kEnd;
            if (StartsWith(reply, "+OK")) {
                // A view past the status line: the listing may be megabytes, not worth moving.
                return HandleListing(std::string_view(reply).substr(reply.find(kCrLf) + kCrLf.size()));
            }
            return HandleListing(reply);
        case STEP_TOP_HEADER:
        case STEP_SAVE_COPY:
            // The line feed of the status line stays, so a header on the first line is found.
            if (StartsWith(reply, "+OK")) reply.erase(0, 4);
            return step == STEP_TOP_HEADER ? HandleHeaders(reply) : HandleSaveCopy(reply);
        case STEP_DELE_REPLY:
            return HandleDeleReply();
        case STEP_QUIT_REPLY:
            return HandleQuitReply(reply);
        case STEP_STLS_REPLY:
            return HandleStlsReply(reply);
        case STEP_CAPA_REPLY:
            return HandleCapaReply(reply);
        default:
            return kEnd;
    }
}

void CheckEngine::OnReplyTooLong(int step) {
    KillReplyTimer();
    const std::string_view pending = collector_.Pending();
    const std::string detail(pending.substr(0, PrefixAtCharBoundary(pending, kLogLineBytes)));
    collector_.Reset();
    link_ = Link::kOutOfStep;
    std::string_view message;
    switch (step) {
        case STEP_GREETING:
        case STEP_APOP_GREETING:
        case STEP_USER_OK:
        case STEP_LOGIN_OK:
        case STEP_STAT_REPLY:
            message = TextsOf(step).refusal;
            break;
        case STEP_UIDL_LIST:
            message = kUidlFailed;
            break;
        case STEP_TOP_HEADER:
        case STEP_SAVE_COPY:
        case STEP_CAPA_REPLY:
            message = kTopFailed;
            break;
        case STEP_DELE_REPLY:
            message = kDeleteFailed;
            break;
        default:  // QUIT's reply: the dialogue ends anyway
            break;
    }
    if (!message.empty()) ReportError(AccountName(), message, detail);
    EndDialogue(kEnd);
}

void CheckEngine::OnConnectionLost() {
    if (link_ != Link::kInStep) {
        if (link_ == Link::kOutOfStep) link_ = Link::kLost;
        return;
    }
    link_ = Link::kLost;
    collector_.Reset();
    if (awaited_ == STEP_QUIT_REPLY) {
        EndDialogue(kEnd);
        return;
    }
    // The same row as the time-out that used to be the only sign of it.
    KillReplyTimer();
    ReportNoReply();
    EndDialogue(kEnd);
}

void CheckEngine::EndDialogue(int result) {
    KillReplyTimer();
    if (!dialogueActive_) return;
    // Before a handshake has succeeded nothing more may go out, not even QUIT in the clear.
    if (link_ != Link::kNone && (tlsPending_ || awaited_ == STEP_STLS_REPLY)) link_ = Link::kLost;
    if (awaited_ == STEP_QUIT_REPLY) {
        CloseAndGoOn(result == STEP_ABORT ? STEP_ABORT : quitResult_);
        return;
    }
    // An abort gives up the awaited reply like a time-out does.
    if (result == STEP_ABORT && link_ == Link::kInStep) link_ = Link::kOutOfStep;
    if (link_ != Link::kInStep) AbandonDeletions();
    if (!DeleteList.empty()) {
        StartDeletionPhase();
        return;
    }
    FinishDialogue(result);
}

void CheckEngine::StartDeletionPhase() {
    if (options_.CfgSaveCM) {
        if (++saveBatches_ > kMaxSaveBatches) {
            // The server keeps refusing the copies: leave the mail rather than delete it unsaved.
            AbandonDeletions();
            FinishDialogue(kEnd);
            return;
        }
        SaveIndex = 1;
        const int sent = SendCommand(Format("TOP %d 999", DeleteList.front()) + std::string(kCrLf), STEP_SAVE_COPY, kTopFailed);
        if (sent == kEnd) {
            AbandonDeletions();
            FinishDialogue(kEnd);
        }
        return;
    }
    if (DeleOperation() == kEnd) FinishDialogue(kEnd);
}

// The messages still to delete stay unseen, so the next check decides them again.
void CheckEngine::AbandonDeletions() { DeleteList.clear(); }

void CheckEngine::FinishDialogue(int result) {
    if (link_ == Link::kInStep) {
        quitResult_ = result;
        const int sent = SendCommand("QUIT" + std::string(kCrLf), STEP_QUIT_REPLY, kDeleteFailed);
        if (sent != kEnd) return;  // the reply (or the end of its wait) closes the connection
    } else if (link_ == Link::kOutOfStep) {
        // Its reply would not be read, but the server learns that the session is over.
        const unsigned mine = dialogue_;
        awaited_ = STEP_END;
        const std::string command = "QUIT" + std::string(kCrLf);
        const int sent = SendData(command, STEP_END);
        if (dialogue_ != mine) return;
        if (sent < 0) ReportError(AccountName(), kDeleteFailed, command);
    }
    CloseAndGoOn(result);
}

void CheckEngine::CloseAndGoOn(int result) {
    KillReplyTimer();
    SettleSeenList();
    host_.transport.Close();
    link_ = Link::kNone;
    awaited_ = STEP_END;
    tlsPending_ = false;
    dialogueActive_ = false;
    ++dialogue_;
    collector_.Reset();
    listed_.clear();
    listingComplete_ = false;
    DeleteList.clear();
    pipelining_ = topUpDue_ = false;
    skipReplies_ = 0;
    topBytesAhead_ = 0;
    if (result == STEP_ABORT) {
        Checking = false;
        host_.timers.SetTimer(IDT_AUTOCHECK, options_.CfgTiming * 60000);
        return;
    }
    if (options_.CfgProtLog) {
        AppendLog(" サーバー切断 [" + std::string(AccountName()) + "]");
        AppendLog("");
    }
    ++CurrentAccount;
    if (!endingCheck_ && CurrentAccount < accounts_.SvrCount && CurrentAccount < kMaxAccounts)
        OnCheckAccount(CurrentAccount);
    else
        EndCheckCycle();
}

// ---------------------------------------------------------------- protection

void CheckEngine::OnMailSockSecured(const TlsOutcome& outcome) {
    if (!dialogueActive_ || link_ != Link::kInStep || !tlsPending_) return;
    const unsigned mine = dialogue_;
    tlsPending_ = false;
    if (outcome.fault != TlsFault::kNone) {
        KillReplyTimer();
        const std::string_view text = TlsFaultText(outcome.fault);
        const std::string detail = outcome.fault == TlsFault::kHandshake ? outcome.failure
                                                                         : FormatFingerprint(outcome.certificate.sha256);
        std::string line = "  " + std::string(text) + " [ " + detail + " ]";
        line.resize(PrefixAtCharBoundary(line, kLogLineBytes));
        AppendLog(line);
        if (!outcome.certificate.systemText.empty()) {
            line = "  " + outcome.certificate.systemText;
            line.resize(PrefixAtCharBoundary(line, kLogLineBytes));
            AppendLog(line);
        }
        ReportError(AccountName(), text, detail.substr(0, PrefixAtCharBoundary(detail, kLogLineBytes)));
        link_ = Link::kLost;  // the transport sends nothing more on it
        EndDialogue(kEnd);
        return;
    }
    tlsDone_ = true;
    std::string line = "  TLS 接続 [ " + outcome.description + " ]";
    line.resize(PrefixAtCharBoundary(line, kLogLineBytes));
    AppendLog(line);
    if (awaited_ != STEP_TLS_HANDSHAKE) return;  // protected from the first byte: the greeting follows
    // After STLS the server waits for the login the greeting was answered with.
    const int result = SendLoginCommand(StepQueue[0], greeting_);
    if (result == kSuperseded || dialogue_ != mine) return;
    if (result == kEnd) EndDialogue(kEnd);
}

int CheckEngine::HandleStlsReply(std::string_view reply) {
    KillReplyTimer();
    if (!StartsWith(reply, "+OK")) {
        ReportError(AccountName(), TlsFaultText(TlsFault::kStartTlsRefused), reply);
        link_ = Link::kLost;  // nothing more goes out in the clear
        return kEnd;
    }
    if (!collector_.Pending().empty()) {
        // Bytes sent after the reply but before the handshake could be anyone's: refuse them.
        ReportError(AccountName(), TlsFaultText(TlsFault::kHandshake), "STLS");
        link_ = Link::kLost;
        return kEnd;
    }
    const unsigned mine = dialogue_;
    awaited_ = STEP_TLS_HANDSHAKE;
    Expect(STEP_TLS_HANDSHAKE);
    tlsPending_ = true;
    const TlsRequest request{Account().SvrAddr.str(), Account().SvrCertHash.str()};
    const int started = host_.transport.StartTls(request, STEP_TLS_HANDSHAKE);
    if (dialogue_ != mine) return kSuperseded;
    if (started != 0) {
        ReportError(AccountName(), TlsFaultText(TlsFault::kHandshake), "STLS");
        link_ = Link::kLost;
        return kEnd;
    }
    ArmReplyTimer();
    return kWait;
}

// ---------------------------------------------------------------- login and status

int CheckEngine::HandleLoginStep(int step, std::string_view reply) {
    KillReplyTimer();
    const LoginStepTexts& texts = TextsOf(step);
    ServerAccount& account = Account();
    if (!StartsWith(reply, "+OK")) {
        ReportError(account.SvrName.view(), texts.refusal, reply);
        return kEnd;
    }
    const bool greeting = step == STEP_GREETING || step == STEP_APOP_GREETING;
    if (greeting && account.SvrSecure == static_cast<int>(Security::kStartTls) && !tlsDone_) {
        greeting_ = reply;
        return SendCommand("STLS" + std::string(kCrLf), STEP_STLS_REPLY, texts.refusal);
    }
    return SendLoginCommand(step, reply);
}

int CheckEngine::SendLoginCommand(int step, std::string_view reply) {
    const LoginStepTexts& texts = TextsOf(step);
    ServerAccount& account = Account();
    std::string command, shownCommand;
    switch (step) {
        case STEP_GREETING:
            command = "USER " + account.SvrUser.str() + std::string(kCrLf);
            break;
        case STEP_APOP_GREETING: {
            auto digest = ApopDigest(reply, account.SvrPswd.view());
            if (!digest) return kEnd;  // the server offers no APOP timestamp
            command = "APOP " + account.SvrUser.str() + " " + *digest + std::string(kCrLf);
            break;
        }
        case STEP_USER_OK:
            command = "PASS " + account.SvrPswd.str() + std::string(kCrLf);
            shownCommand = "PASS xxxx" + std::string(kCrLf);  // no password reaches the result list
            break;
        default:
            command = "STAT" + std::string(kCrLf);
            break;
    }
    return SendCommand(command, NextStepCode(), texts.sendFailure, shownCommand);
}

int CheckEngine::HandleStatReply(std::string_view reply) {
    KillReplyTimer();
    const LoginStepTexts& texts = TextsOf(STEP_STAT_REPLY);
    if (!StartsWith(reply, "+OK")) {
        ReportError(AccountName(), texts.refusal, reply);
        return kEnd;
    }
    MessageCount = ParseStatCount(reply);
    if (MessageCount == 0) {
        // An empty mailbox lists nothing: every entry of the seen list is gone from the server.
        SeenLists[CurrentAccount].ResetPresent();
        listingComplete_ = true;
    }
    if (MessageCount <= 0) return kEnd;  // ends the dialogue quietly
    return SendCommand("UIDL" + std::string(kCrLf), NextStepCode(), texts.sendFailure);
}

// ---------------------------------------------------------------- listing and headers

int CheckEngine::HandleListing(std::string_view listing) {
    KillReplyTimer();
    listingComplete_ = true;
    ListPosition = 0;
    listed_.clear();
    SeenList& seen = SeenLists[CurrentAccount];
    seen.ResetPresent();
    if (listing.size() <= 5) return kEnd;
    bool unseenMet = false;
    std::size_t pos = 0;
    while (pos < listing.size()) {
        std::size_t eol = listing.find(kCrLf, pos);
        if (eol == std::string_view::npos) break;
        std::string_view line = listing.substr(pos, eol - pos);
        pos = eol + 2;
        if (line == ".") break;  // the terminating line
        std::string_view uid = SecondPiece(line.substr(0, kListingLineBytes));
        if (!unseenMet) {
            ++ListPosition;
            if (uid.empty() || seen.FindAndMark(uid)) continue;  // a line without a UID is passed over
            unseenMet = true;
            firstListed_ = ListPosition;
        }
        // Every message from the first unseen one on is new; each becomes seen once handled.
        listed_.push_back({std::string(uid)});
    }
    if (!unseenMet) return kEnd;
    CurrentMessage = ListPosition;
    topStep_ = NextStepCode();
    topsSent_ = CurrentMessage - 1;
    // The first unseen message is asked for even when STAT counted fewer; the rest up to the count.
    lastTop_ = std::max(CurrentMessage, MessageCount);
    topBytesAhead_ = 0;
    if (lastTop_ > CurrentMessage) {
        // Several headers to fetch: worth one round trip to learn whether they may go out together.
        return SendCommand("CAPA" + std::string(kCrLf), STEP_CAPA_REPLY, kTopFailed);
    }
    awaited_ = topStep_;
    Expect(awaited_);
    return SendTops();
}

// RFC 2449: a capability line is its name, then blank-separated arguments.
int CheckEngine::HandleCapaReply(std::string_view reply) {
    KillReplyTimer();
    pipelining_ = false;
    if (StartsWith(reply, "+OK")) {
        for (std::size_t pos = reply.find(kCrLf); pos != std::string_view::npos;) {
            const std::size_t start = pos + kCrLf.size();
            pos = reply.find(kCrLf, start);
            if (pos == std::string_view::npos) break;
            std::string_view line = reply.substr(start, pos - start);
            line = line.substr(0, line.find(' '));
            if (ToUpperSingleByte(line) == "PIPELINING") pipelining_ = true;
        }
    }
    if (pipelining_ && options_.CfgProtLog) AppendLog("  PIPELINING");
    awaited_ = topStep_;
    Expect(awaited_);
    return SendTops();
}

namespace {

std::string TopCommand(int messageNumber) { return Format("TOP %d 0", messageNumber) + std::string(kCrLf); }

}  // namespace

int CheckEngine::SendTops() {
    const int window = pipelining_ ? kPipelineCommands : 1;
    std::string batch;
    int last = topsSent_;
    std::size_t bytes = topBytesAhead_;
    while (last < lastTop_ && last - (CurrentMessage - 1) < window) {
        const std::string command = TopCommand(last + 1);
        if (last >= CurrentMessage && bytes + command.size() > kPipelineBytes) break;
        batch += command;
        bytes += command.size();
        ++last;
    }
    if (batch.empty()) return kWait;
    // While replies are on their way, a few commands wait for more room: fewer, fuller writes.
    if (topsSent_ >= CurrentMessage && last - topsSent_ < kPipelineRefill && last < lastTop_) return kWait;
    const unsigned mine = dialogue_;
    awaited_ = topStep_;
    const int sent = SendData(batch, topStep_);
    if (dialogue_ != mine) return kSuperseded;
    if (sent < 0) {
        // The commands sent before this write, the awaited one among them, are still answered:
        // their replies come first.
        skipReplies_ = std::max(topsSent_ - (CurrentMessage - 1), 0);
        ReportError(AccountName(), kTopFailed, TopCommand(topsSent_ + 1));
        return kEnd;
    }
    topsSent_ = last;
    topBytesAhead_ = bytes;
    ArmReplyTimer();
    return kWait;
}

CheckEngine::ListedMessage* CheckEngine::Listed(int messageNumber) {
    const long long index = static_cast<long long>(messageNumber) - firstListed_;
    if (index < 0 || index >= static_cast<long long>(listed_.size())) return nullptr;
    return &listed_[static_cast<std::size_t>(index)];
}

void CheckEngine::MarkSeen(int messageNumber) {
    if (ListedMessage* message = Listed(messageNumber)) message->handling = Handling::kSeen;
}

// At the end of a dialogue: without a whole listing nothing is known about what left the server,
// so the list stays as it is. With one, a listed message that was not handled keeps the entry it
// had (or stays unseen), the handled ones are added in listing order, and every entry no longer
// listed goes.
void CheckEngine::SettleSeenList() {
    if (!listingComplete_ || CurrentAccount < 0 || CurrentAccount >= kMaxAccounts) return;
    SeenList& seen = SeenLists[CurrentAccount];
    for (const ListedMessage& message : listed_)
        if (message.handling != Handling::kSeen && !message.uid.empty()) seen.FindAndMark(message.uid);
    for (const ListedMessage& message : listed_)
        if (message.handling == Handling::kSeen && !message.uid.empty()) seen.Append(message.uid, true);
    seen.Prune();
}

std::string CheckEngine::GetHeaderField(std::string_view text, std::string_view key) const {
    std::string upper = ToUpperSingleByte(text);
    std::size_t found = upper.find(key);
    if (found == std::string::npos) return {};
    const std::size_t start = found + key.size();
    std::size_t end = std::string::npos;
    for (std::size_t from = start;;) {
        std::size_t cr = upper.find('\r', from);
        if (cr == std::string::npos) break;
        end = cr;
        if (cr + 2 < text.size() && text[cr + 1] == '\n' && (text[cr + 2] == ' ' || text[cr + 2] == '\t'))
            from = cr + 3;
        else
            break;
    }
    if (end == std::string::npos) return {};
    // Decoded whole, folds and all: an encoded word cut across lines joins its neighbour.
    std::string result = DecodeHeaderText(text.substr(start, end - start));
    // A NUL from the server would end the text wherever it is shown.
    std::erase(result, '\0');
    return result;
}

int CheckEngine::HandleHeaders(std::string_view text) {
    ServerAccount& account = Account();
    if (StartsWith(text, "-ERR")) {
        ReportError(account.SvrName.view(), kTopFailed, text);
        // The dialogue goes on as after this TOP alone: the replies to those sent ahead are passed over.
        skipReplies_ = std::max(topsSent_ - CurrentMessage, 0);
        topUpDue_ = false;
        return kEnd;
    }
    // Pipelined, the timer keeps running for the replies behind this one: a reply is progress.
    if (pipelining_)
        ReplyTicks = 0;
    else
        KillReplyTimer();
    const std::size_t answered = TopCommand(CurrentMessage).size();
    topBytesAhead_ = topBytesAhead_ > answered ? topBytesAhead_ - answered : 0;
    std::string subject = GetHeaderField(text, "\nSUBJECT:");
    std::string number = Format("%d", CurrentMessage);
    bool marked = false;
    if (options_.CfgUnconsent && !subject.empty() && FindAtCharBoundary(subject, kAdvertisingMarker) != std::string::npos) {
        DeleteList.push_back(CurrentMessage);
        AddResultRow("削除", subject, number);
        marked = true;
    }
    std::string from = GetHeaderField(text, "\nFROM:");
    if (options_.CfgProtLog) AppendLog("    メール送信者：" + from);
    if (!from.empty()) {
        if (!account.SvrAll) {
            ++accounts_.NewCount[CurrentAccount];
            AddResultRow(account.SvrName.view(), subject, from);
        } else {
            int count = std::clamp(account.MailCount, 0, kMaxAddresses);
            for (int j = 0; j < count; ++j) {
                const TargetAddress& address = account.Addresses[j];
                if (address.MailUse && from.find(address.MailAddr.view()) != std::string::npos) {
                    ++accounts_.AddrNewCount[CurrentAccount][j];
                    AddResultRow(account.SvrName.view(), subject, from);
                    break;
                }
            }
        }
    }
    // A message marked for deletion becomes seen only once its deletion is done.
    if (!marked) MarkSeen(CurrentMessage);
    if (CurrentMessage >= MessageCount) return kEnd;
    ++CurrentMessage;
    Expect(awaited_);
    if (!pipelining_) return SendTops();
    // The next reply is on its way; the window is refilled once the read is used up.
    topUpDue_ = true;
    return kWait;
}

// ---------------------------------------------------------------- deletion

int CheckEngine::HandleSaveCopy(std::string_view text) {
    if (StartsWith(text, "-ERR")) {
        ReportError(AccountName(), kTopFailed, text);
        return kEnd;
    }
    KillReplyTimer();
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), '\r', ' ');
    if (kTextLineEnd != "\n") {
        std::string converted;
        converted.reserve(copy.size() + copy.size() / 16);
        for (char c : copy) {
            if (c == '\n')
                converted += kTextLineEnd;
            else
                converted += c;
        }
        copy.swap(converted);
    }
    if (SaveIndex < 1 || SaveIndex > static_cast<int>(DeleteList.size())) SaveIndex = 1;
    if (AppendFileBytes(settingsDir_ / "Erased.txt", copy)) {
        ++SaveIndex;
    } else {
        // Without its copy on disk the message is not deleted: it stays unseen for the next check.
        DeleteList.erase(DeleteList.begin() + (SaveIndex - 1));
        if (!copyFailureReported_) ReportError(AccountName(), kCopyFailed, "Erased.txt");
        copyFailureReported_ = true;
    }
    if (SaveIndex > static_cast<int>(DeleteList.size())) {
        SaveIndex = 1;
        return DeleteList.empty() ? kEnd : DeleOperation();
    }
    return SendCommand(Format("TOP %d 999", DeleteList[static_cast<std::size_t>(SaveIndex - 1)]) + std::string(kCrLf),
                       STEP_SAVE_COPY, kTopFailed);
}

// Sends the DELE of the first number of the list and takes it off the list.
int CheckEngine::DeleOperation() {
    deleAwaited_ = DeleteList.front();
    DeleteList.erase(DeleteList.begin());
    const int sent = SendCommand(Format("DELE %d", deleAwaited_) + std::string(kCrLf), STEP_DELE_REPLY, kDeleteFailed);
    if (sent == kEnd) AbandonDeletions();  // the connection is broken: the rest stay for the next check
    return sent;
}

// Any reply counts: a refused DELE would be refused again on every check.
int CheckEngine::HandleDeleReply() {
    KillReplyTimer();
    if (ListedMessage* message = Listed(deleAwaited_); message != nullptr && message->handling == Handling::kPending)
        message->handling = Handling::kDeleted;
    if (DeleteList.empty()) return kEnd;  // QUIT follows the last reply
    return DeleOperation();
}

// The server removes the deleted messages only when it accepts QUIT.
int CheckEngine::HandleQuitReply(std::string_view reply) {
    KillReplyTimer();
    if (StartsWith(reply, "+OK")) {
        for (std::size_t i = 0; i < listed_.size(); ++i)
            if (listed_[i].handling == Handling::kDeleted) MarkSeen(firstListed_ + static_cast<int>(i));
    }
    return kEnd;
}

// ---------------------------------------------------------------- seen lists

void CheckEngine::LoadSeenLists() {
    for (int a = 0; a < std::clamp(accounts_.SvrCount, 0, kMaxAccounts); ++a)
        LoadSeenList(SeenLists[a], settingsDir_, accounts_.Accounts[a].SvrName.view());
}

void CheckEngine::OnAccountDeleted(int index) {
    if (index < 0 || index >= kMaxAccounts) return;
    std::move(std::begin(SeenLists) + index + 1, std::end(SeenLists), std::begin(SeenLists) + index);
    SeenLists[kMaxAccounts - 1].Clear();
}

// ---------------------------------------------------------------- indications

void CheckEngine::IndicateCycleStart() {
    host_.notifier.SetTrayState(TRAY_CHECKING);
    host_.notifier.SetTooltip(kCheckingTooltip);
}

void CheckEngine::IndicateAbort() {
    host_.notifier.SetTooltip(kProductName);
    host_.notifier.SetTrayState(TRAY_IDLE);
}

void CheckEngine::BlinkTick() {
    host_.notifier.SetTrayState(BlinkPhase);
    BlinkPhase = 1 - BlinkPhase;
    if (!options_.CfgScrollLock) return;
    if (host_.notifier.OsKind() >= 20) {
        if (host_.notifier.KeyboardDeviceValid()) host_.notifier.SetScrollLockLamp(BlinkPhase != 0);
    } else {
        host_.notifier.ToggleScrollLockKey();
    }
}

void CheckEngine::ResetNotification() {
    ErrorOccurred = false;
    NewMailNotice = false;
    host_.notifier.SetTrayState(TRAY_IDLE);
    host_.notifier.SetBalloonText("");
    host_.notifier.SetTooltip(kProductName);
    accounts_.ClearCounters();
    if (!options_.CfgScrollLock) return;
    int state = host_.notifier.ScrollLockKeyState();
    if (host_.notifier.OsKind() >= 20) {
        // Only the toggle bit is the lamp's state; the key-down bit is not an indicator.
        if (host_.notifier.KeyboardDeviceValid()) host_.notifier.SetScrollLockLamp((state & 1) != 0);
    } else if (state == 1) {
        host_.notifier.ToggleScrollLockKey();
    }
}

bool CheckEngine::CountersChanged() const {
    for (int a = 0; a < kMaxAccounts; ++a) {
        if (accounts_.NewCount[a] != CountSnapshot[a]) return true;
        for (int j = 0; j < kMaxAddresses; ++j)
            if (accounts_.AddrNewCount[a][j] != AddrCountSnapshot[a][j]) return true;
    }
    return false;
}

void CheckEngine::NotifyCycleEnd() {
    constexpr std::size_t kTotalsCapacity = 511;
    bool hasMail[kMaxAccounts] = {};
    TotalsText.clear();
    auto appendLine = [&](std::string_view name, int count) {
        std::string line(name);
        line += Format(" %d", count) + "通\n";
        // A line that does not fit whole is left out rather than cut.
        if (TotalsText.size() + line.size() <= kTotalsCapacity) TotalsText += line;
    };
    Notifier& notifier = host_.notifier;
    for (int a = 0; a < std::clamp(accounts_.SvrCount, 0, kMaxAccounts); ++a) {
        const ServerAccount& account = accounts_.Accounts[a];
        if (!account.SvrUse) continue;
        if (!account.SvrAll) {
            if (accounts_.NewCount[a] <= 0) continue;
            hasMail[a] = true;
            appendLine(account.SvrName.view(), accounts_.NewCount[a]);
            if (account.SvrWaveUse && accounts_.NewCount[a] != CountSnapshot[a] && !account.SvrWave.IsBlank()) {
                if (IsMidiPath(account.SvrWave))
                    notifier.PlayMidi(account.SvrWave.view());
                else
                    notifier.PlayWave(account.SvrWave.view());
            }
            continue;
        }
        for (int j = 0; j < std::clamp(account.MailCount, 0, kMaxAddresses); ++j) {
            const TargetAddress& address = account.Addresses[j];
            int count = accounts_.AddrNewCount[a][j];
            if (!address.MailUse || count <= 0) continue;
            hasMail[a] = true;
            appendLine(address.MailName.view(), count);
            if (account.SvrWaveUse && count != AddrCountSnapshot[a][j]) {
                if (!address.MailWave.IsBlank())
                    notifier.PlayWave(address.MailWave.view());
                else if (!account.SvrWave.IsBlank())
                    notifier.PlayWave(account.SvrWave.view());
            }
        }
    }
    bool changed = CountersChanged();
    if (TotalsText.size() < 2) {
        notifier.SetTooltip(kProductName);
        notifier.SetTrayState(TRAY_IDLE);
    } else {
        if (notifier.OsKind() == 22)
            notifier.SetBalloonText(TotalsText);
        else
            notifier.SetTooltip(std::string_view(TotalsText).substr(0, TotalsText.size() - 1));
        NewMailNotice = true;
        const CheckOptions::AppBlock& block = options_.MB;
        for (const AppEntry& app : block.Apps) {
            int server = app.K_MB_SERVER;
            if (app.K_MB_AUTO && server >= 0 && server < kMaxAccounts && hasMail[server] && changed &&
                !notifier.IsAppRunning(app.K_MB_PATH.view()))
                notifier.LaunchApp(app.K_MB_PATH.view());
        }
        if (changed) {
            if (options_.CfgBeep) notifier.Beep();
            if (options_.CfgMsg) notifier.ShowResultWindow();
        }
    }
    if (!ResultList.empty() && ResultList.back().Content.empty()) ResultList.pop_back();
    if (ErrorOccurred && options_.CfgErrMsg) {
        notifier.ShowResultWindow();
        notifier.SetTrayState(TRAY_ERROR);
    }
    if (!StartupResultsShown && options_.CfgVerChk) {
        notifier.ShowResultWindow();
        StartupResultsShown = true;
    }
}

}  // namespace lw
