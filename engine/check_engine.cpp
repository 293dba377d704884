#include "engine/check_engine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/header_decode.h"
#include "engine/md5.h"
#include "text/files.h"
#include "text/cp932.h"

namespace lw {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kTerminator = "\r\n.\r\n";
constexpr std::string_view kAdvertisingMarker = "未承諾広告※";
constexpr std::string_view kTopFailed = "TOP の取得に失敗しました。";
constexpr std::string_view kDeleteFailed = "メールの削除に失敗しました。";
constexpr std::size_t kLogLineBytes = 255;  // a 256-byte line buffer
constexpr std::size_t kListingLineBytes = 255;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string Format(const char* format, int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Login-step texts: the refusal message and the send-failure message of each step.
struct LoginStepTexts {
    int step;
    std::string_view refusal;
    std::string_view sendFailure;
};
constexpr LoginStepTexts kLoginTexts[] = {
    {STEP_GREETING, "サーバーへの接続に失敗しました。", "ユーザー名が間違っているおそれがあります。"},
    {STEP_APOP_GREETING, "サーバーへの接続に失敗しました。", "ユーザー名が間違っているおそれがあります。"},
    {STEP_USER_OK, "ユーザー名が間違っている恐れがあります。", "パスワードが間違っているおそれがあります。"},
    {STEP_LOGIN_OK, "パスワードが間違っている可能性があります。", "STAT の実行に失敗しました。"},
    {STEP_STAT_REPLY, "STAT に失敗しました。", "UIDL の取得に失敗しました。"},
};

const LoginStepTexts& TextsOf(int step) {
    for (const auto& t : kLoginTexts)
        if (t.step == step) return t;
    return kLoginTexts[0];
}

// The message count of a STAT reply: the leading digits of its second blank-separated piece.
int ParseStatCount(std::string_view reply) {
    reply = reply.substr(0, 255);
    std::size_t i = 0;
    auto skipBlanks = [&] { while (i < reply.size() && reply[i] == ' ') ++i; };
    skipBlanks();
    while (i < reply.size() && reply[i] != ' ') ++i;  // first piece
    skipBlanks();
    long long count = 0;
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && count < 1'000'000'000) count = count * 10 + (reply[i++] - '0');
    return static_cast<int>(count);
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
    int sent = host_.transport.SendData(command, stepCode);
    std::string shown = StartsWith(command, "PASS") ? std::string("PASS *****")
                                                    : std::string(command.substr(0, command.size() >= 2 ? command.size() - 2 : 0));
    std::string line = "  送信文字列 [ " + shown + " ]";
    line.resize(PrefixAtCharBoundary(line, kLogLineBytes));
    AppendLog(line);
    return sent < 0 ? -1 : sent;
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
        AddResultRow(AccountName(), "タイムアウトエラー", Format("%d", StepPosition));
        ErrorOccurred = true;
        KillReplyTimer();
        OnMailSockData(nullptr, STEP_END);
    } else if (id == IDT_FIRSTCHECK) {
        NewMailNotice = false;
        StartCheckCycle();
        host_.timers.KillTimer(IDT_FIRSTCHECK);
        ArmCycleTimers();
    }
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
    OnMailSockData(nullptr, STEP_ABORT);
    IndicateAbort();
    AddResultRow("", "ユーザーによって受信が中断されました。", "");
}

void CheckEngine::EndRunningCheck() {
    if (!Checking) return;
    CurrentAccount = std::clamp(accounts_.SvrCount, 0, kMaxAccounts);
    AbandonDeletions();
    OnMailSockData(nullptr, STEP_END);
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
    saveBatches_ = 0;
    EmptyReceiveBuffer();
    if (account.SvrApop)
        StepQueue = {STEP_APOP_GREETING, STEP_LOGIN_OK, STEP_STAT_REPLY, STEP_UIDL_LIST, STEP_TOP_HEADER};
    else
        StepQueue = {STEP_GREETING, STEP_USER_OK, STEP_LOGIN_OK, STEP_STAT_REPLY, STEP_UIDL_LIST, STEP_TOP_HEADER};
    ArmReplyTimer();
    std::string label, errorText;
    connected_ = host_.transport.OpenConnection(account.SvrAddr.view(), account.SvrPort, StepQueue[0], *this, label,
                                                errorText) == 0;
    if (connected_) return 0;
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

void CheckEngine::EmptyReceiveBuffer() {
    ReceiveBuffer.clear();
    scannedTo_ = 0;
    statusLineDone_ = false;
}

bool CheckEngine::SingleLineComplete() const {
    return ReceiveBuffer.find(kCrLf) != std::string::npos || ReceiveBuffer.size() >= kMaxSingleLineReply;
}

// Looks for the terminating line only in what arrived since the last look.
bool CheckEngine::MultiLineComplete() {
    if (ReceiveBuffer == ".\r\n") return true;  // an empty listing right after its status line
    std::size_t from = scannedTo_ >= kTerminator.size() ? scannedTo_ - (kTerminator.size() - 1) : 0;
    scannedTo_ = ReceiveBuffer.size();
    return ReceiveBuffer.find(kTerminator, from) != std::string::npos;
}

void CheckEngine::OnMailSockData(const char* text, int code) {
    if (text != nullptr) ReceiveBuffer += text;
    int result = 0;
    switch (code) {
        case STEP_GREETING:
        case STEP_USER_OK:
        case STEP_LOGIN_OK:
        case STEP_APOP_GREETING:
        case STEP_STAT_REPLY: {
            // A reply split by TCP is judged only once its line is complete.
            if (!SingleLineComplete()) return;
            std::string reply;
            reply.swap(ReceiveBuffer);
            EmptyReceiveBuffer();
            if (code == STEP_STAT_REPLY) {
                MessageCount = 0;
                CurrentMessage = 0;
                ListPosition = 0;
                result = HandleStatReply(reply);
            } else {
                result = HandleLoginStep(code, reply);
            }
            break;
        }
        case STEP_UIDL_LIST: {
            if (!statusLineDone_) {
                if (StartsWith(ReceiveBuffer, "-ERR")) {
                    result = -1;
                    break;
                }
                std::size_t eol = ReceiveBuffer.find(kCrLf);
                if (eol == std::string::npos && ReceiveBuffer.size() < kMaxSingleLineReply) return;
                if (StartsWith(ReceiveBuffer, "+OK")) ReceiveBuffer.erase(0, eol == std::string::npos ? ReceiveBuffer.size() : eol + 2);
                statusLineDone_ = true;
                scannedTo_ = 0;
            }
            if (!MultiLineComplete()) return;
            std::string listing;
            listing.swap(ReceiveBuffer);
            EmptyReceiveBuffer();
            result = HandleListing(listing);
            break;
        }
        case STEP_TOP_HEADER:
        case STEP_SAVE_COPY: {
            if (!statusLineDone_) {
                if (ReceiveBuffer.size() < 4 && ReceiveBuffer.find(kCrLf) == std::string::npos) return;
                if (StartsWith(ReceiveBuffer, "+OK")) ReceiveBuffer.erase(0, 4);
                statusLineDone_ = true;
                scannedTo_ = 0;
            }
            if (StartsWith(ReceiveBuffer, "-ERR")) {
                if (!SingleLineComplete()) return;  // the refusal is reported whole
                result = code == STEP_TOP_HEADER ? HandleHeaders(ReceiveBuffer) : HandleSaveCopy(ReceiveBuffer);
                EmptyReceiveBuffer();
                break;
            }
            if (!MultiLineComplete()) return;
            std::string reply;
            reply.swap(ReceiveBuffer);
            EmptyReceiveBuffer();
            result = code == STEP_TOP_HEADER ? HandleHeaders(reply) : HandleSaveCopy(reply);
            break;
        }
        case STEP_DELE_REPLY: {
            if (!SingleLineComplete()) return;
            EmptyReceiveBuffer();
            if (DeleteList.empty()) {
                result = -1;
            } else {
                DeleResult dele = DeleOperation();
                result = dele == DeleResult::kMore ? 0 : -1;
            }
            break;
        }
        default:
            result = code;
            break;
    }
    if (result == -1 || result == STEP_ABORT) EndDialogue(result);
}

void CheckEngine::EndDialogue(int result) {
    KillReplyTimer();
    if (!DeleteList.empty() && connected_) {
        StartDeletionPhase();
        return;
    }
    DeleteList.clear();
    FinishDialogue(result);
}

void CheckEngine::StartDeletionPhase() {
    EmptyReceiveBuffer();
    if (options_.CfgSaveCM) {
        if (++saveBatches_ > kMaxSaveBatches) {
            // The server keeps refusing the copies: leave the mail rather than delete it unsaved.
            AbandonDeletions();
            FinishDialogue(-1);
            return;
        }
        SaveIndex = 1;
        std::string command = Format("TOP %d 999", DeleteList.front()) + std::string(kCrLf);
        if (SendData(command, STEP_SAVE_COPY) < 0) {
            ReportError(AccountName(), kTopFailed, command);
            AbandonDeletions();
            FinishDialogue(-1);
            return;
        }
        ArmReplyTimer();
        return;
    }
    if (DeleOperation() == DeleResult::kFailed) {
        AbandonDeletions();
        FinishDialogue(-1);
    }
}

void CheckEngine::AbandonDeletions() { DeleteList.clear(); }

void CheckEngine::FinishDialogue(int result) {
    if (CurrentAccount >= 0 && CurrentAccount < kMaxAccounts) SeenLists[CurrentAccount].Prune();
    if (connected_) QuitOperation();
    host_.transport.Close();
    connected_ = false;
    EmptyReceiveBuffer();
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
    if (CurrentAccount < accounts_.SvrCount && CurrentAccount < kMaxAccounts)
        OnCheckAccount(CurrentAccount);
    else
        EndCheckCycle();
}

// ---------------------------------------------------------------- login and status

int CheckEngine::HandleLoginStep(int step, std::string_view reply) {
    KillReplyTimer();
    const LoginStepTexts& texts = TextsOf(step);
    ServerAccount& account = Account();
    if (!StartsWith(reply, "+OK")) {
        ReportError(account.SvrName.view(), texts.refusal, reply);
        return -1;
    }
    std::string command, shownCommand;
    switch (step) {
        case STEP_GREETING:
            command = "USER " + account.SvrUser.str() + std::string(kCrLf);
            break;
        case STEP_APOP_GREETING: {
            auto digest = ApopDigest(reply, account.SvrPswd.view());
            if (!digest) return -1;  // the server offers no APOP timestamp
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
    int next = NextStepCode();
    if (SendData(command, next) < 0) {
        ReportError(account.SvrName.view(), texts.sendFailure, shownCommand.empty() ? command : shownCommand);
        return -1;
    }
    ArmReplyTimer();
    return 0;
}

int CheckEngine::HandleStatReply(std::string_view reply) {
    KillReplyTimer();
    const LoginStepTexts& texts = TextsOf(STEP_STAT_REPLY);
    if (!StartsWith(reply, "+OK")) {
        ReportError(AccountName(), texts.refusal, reply);
        return -1;
    }
    MessageCount = ParseStatCount(reply);
    if (MessageCount <= 0) return -1;  // an empty mailbox ends the dialogue quietly
    std::string command = "UIDL" + std::string(kCrLf);
    if (SendData(command, NextStepCode()) < 0) {
        ReportError(AccountName(), texts.sendFailure, command);
        return -1;
    }
    ArmReplyTimer();
    return 0;
}

// ---------------------------------------------------------------- listing and headers

int CheckEngine::HandleListing(std::string_view listing) {
    KillReplyTimer();
    ListPosition = 0;
    SeenList& seen = SeenLists[CurrentAccount];
    seen.ResetPresent();
    if (listing.size() <= 5) return -1;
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
        }
        if (!uid.empty()) seen.Append(std::string(uid), true);
    }
    if (!unseenMet) return -1;
    CurrentMessage = ListPosition;
    std::string command = Format("TOP %d 0", CurrentMessage) + std::string(kCrLf);
    if (SendData(command, NextStepCode()) < 0) {
        ReportError(AccountName(), kTopFailed, command);
        return -1;
    }
    ArmReplyTimer();
    return 0;
}

std::string CheckEngine::GetHeaderField(std::string_view text, std::string_view key) const {
    std::string upper = ToUpperSingleByte(text);
    std::size_t found = upper.find(key);
    if (found == std::string::npos) return {};
    std::string result;
    std::size_t start = found + key.size();
    while (true) {
        std::size_t cr = upper.find('\r', start);
        if (cr == std::string::npos) break;
        result += DecodeHeaderText(text.substr(start, cr - start));
        if (cr + 2 < text.size() && (text[cr + 2] == ' ' || text[cr + 2] == '\t'))
            start = cr + 3;
        else
            break;
    }
    return result;
}

int CheckEngine::HandleHeaders(std::string_view text) {
    ServerAccount& account = Account();
    if (StartsWith(text, "-ERR")) {
        ReportError(account.SvrName.view(), kTopFailed, text);
        return -1;
    }
    KillReplyTimer();
    std::string subject = GetHeaderField(text, "\nSUBJECT:");
    std::string number = Format("%d", CurrentMessage);
    if (options_.CfgUnconsent && !subject.empty() && FindAtCharBoundary(subject, kAdvertisingMarker) != std::string::npos) {
        DeleteList.push_back(CurrentMessage);
        AddResultRow("削除", subject, number);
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
    if (CurrentMessage < MessageCount) {
        ++CurrentMessage;
        std::string command = Format("TOP %d 0", CurrentMessage) + std::string(kCrLf);
        int code = StepPosition >= 0 && StepPosition < static_cast<int>(StepQueue.size()) ? StepQueue[static_cast<std::size_t>(StepPosition)] : STEP_END;
        if (SendData(command, code) < 0) {
            ReportError(account.SvrName.view(), kTopFailed, command);
            return -1;
        }
        ArmReplyTimer();
        return 1;
    }
    return -1;
}

// ---------------------------------------------------------------- deletion

int CheckEngine::HandleSaveCopy(std::string_view text) {
    if (StartsWith(text, "-ERR")) {
        ReportError(AccountName(), kTopFailed, text);
        return -1;
    }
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
    AppendFileBytes(settingsDir_ / "Erased.txt", copy);  // a copy that cannot be written is skipped
    KillReplyTimer();
    ++SaveIndex;
    if (SaveIndex > static_cast<int>(DeleteList.size())) {
        SaveIndex = 1;
        if (DeleOperation() == DeleResult::kFailed) {
            AbandonDeletions();
            return -1;
        }
        return 1;
    }
    std::string command = Format("TOP %d 999", DeleteList[static_cast<std::size_t>(SaveIndex - 1)]) + std::string(kCrLf);
    if (SendData(command, STEP_SAVE_COPY) < 0) {
        ReportError(AccountName(), kTopFailed, command);
        return -1;
    }
    ArmReplyTimer();
    return 1;
}

CheckEngine::DeleResult CheckEngine::DeleOperation() {
    std::string command = Format("DELE %d", DeleteList.front()) + std::string(kCrLf);
    DeleteList.erase(DeleteList.begin());
    if (SendData(command, STEP_DELE_REPLY) < 0) {
        ReportError(AccountName(), kDeleteFailed, command);
        return DeleResult::kFailed;
    }
    // A silent server during the deletions is ended by the time-out like any other step.
    ArmReplyTimer();
    return DeleteList.empty() ? DeleResult::kLast : DeleResult::kMore;
}

int CheckEngine::QuitOperation() {
    std::string command = "QUIT" + std::string(kCrLf);
    if (SendData(command, STEP_END) < 0) {
        ReportError(AccountName(), kDeleteFailed, command);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- seen lists

void CheckEngine::LoadSeenLists() {
    for (int a = 0; a < std::clamp(accounts_.SvrCount, 0, kMaxAccounts); ++a)
        LoadSeenList(SeenLists[a], settingsDir_, accounts_.Accounts[a].SvrName.view());
}

void CheckEngine::SaveSeenLists() {
    for (int a = 0; a < std::clamp(accounts_.SvrCount, 0, kMaxAccounts); ++a)
        SaveSeenList(SeenLists[a], settingsDir_, accounts_.Accounts[a].SvrName.view());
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
