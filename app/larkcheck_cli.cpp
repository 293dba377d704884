/*
 * Runs the console commands over a settings folder: it parses the arguments, checks that the
 * folder and its known settings files can be read, then loads the accounts and options through the
 * legacy import. "settings" prints what was loaded as JSON with passwords masked. "probe" runs a
 * ConnectionProbe on one account. "check" runs a CheckEngine through one whole cycle on an
 * EventHost, saves the seen lists and prints the result rows. Each command runs to completion on
 * the EventHost's loop and is driven only by the tick handler set on that host. Exit status 2
 * always comes from Fail.
 */
#include "app/larkcheck_cli.h"

#include <filesystem>
#include <memory>
#include <sstream>

#include "engine/check_engine.h"
#include "engine/connection_probe.h"
#include "engine/seen_list.h"
#include "engine/settings_notices.h"
#include "text/encoding.h"
#include "platform/event_host.h"
#include "text/files.h"
#include "settings/account_store.h"
#include "settings/options_store.h"
#include "settings/legacy_import.h"
#include "settings/records.h"

namespace lw {
namespace {

// Printed to standard output for --help and to standard error when no arguments are given.
constexpr const char* kUsage =
    "usage: larkcheck check [--log] DIR\n"
    "       larkcheck settings DIR\n"
    "       larkcheck probe DIR N\n"
    "\n"
    "check     runs one check cycle over the accounts of the settings folder DIR and prints\n"
    "          every result row as Content<TAB>Subject<TAB>Sender (UTF-8); with --log, then\n"
    "          a line \"--\" and the protocol log. The totals go to standard error.\n"
    "          Exit status 1 when an error row was reported.\n"
    "settings  prints the accounts and options of DIR as JSON (passwords hidden).\n"
    "probe     tests the connection of account N (0-based) of DIR as the account dialog's\n"
    "          connection test does (greeting, STLS when set, login, STAT, QUIT) and prints\n"
    "          the outcome (UTF-8): the message count, or what failed; for a certificate\n"
    "          that is not trusted, what it is and its SHA-256. Exit status 1 on failure.\n";

// A console has no tray, sounds or lamp, and a check from the console starts no programs.
class ConsoleNotifier : public Notifier {
public:
    void SetTrayState(int) override {}
    void SetTooltip(std::string_view) override {}
    void SetBalloonText(std::string_view) override {}
    void ShowResultWindow() override {}
    void PlayWave(std::string_view) override {}
    void PlayMidi(std::string_view) override {}
    void Beep() override {}
    int OsKind() override { return 0; }
    // Reporting no valid keyboard device fits a console, which has no lamp to set.
    bool KeyboardDeviceValid() override { return false; }
    void SetScrollLockLamp(bool) override {}
    void ToggleScrollLockKey() override {}
    int ScrollLockKeyState() override { return 0; }
    bool IsAppRunning(std::string_view) override { return true; }
    void LaunchApp(std::string_view) override {}
};

// One field of a printed row: UTF-8, with tabs and line ends as blanks.
std::string RowField(std::string_view cp932) {
    // Tabs and line ends are replaced only after the conversion, which is sound because UTF-8
    // never uses bytes below 0x80 inside a multi-byte sequence. Each printed row therefore stays
    // one line of exactly three tab-separated fields.
    std::string text = Cp932ToUtf8(cp932);
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string JsonString(std::string_view cp932) {
    std::string utf8 = Cp932ToUtf8(cp932), out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

void PrintSettings(std::ostream& out, const AccountStore& store, const CheckOptions& o) {
    out << "{\n  \"SvrCount\": " << store.SvrCount << ",\n  \"accounts\": [";
    // Both bounds apply, so a stored count above the array size prints only kMaxAccounts entries
    // while "SvrCount" still shows the stored number. A negative count prints an empty list.
    for (int a = 0; a < store.SvrCount && a < kMaxAccounts; ++a) {
        const ServerAccount& s = store.Accounts[a];
        // The separator goes before every entry except the first, so the JSON has no trailing
        // comma. The password is never printed, only a fixed mask.
        out << (a ? "," : "") << "\n    {\"SvrName\": " << JsonString(s.SvrName.view()) << ", \"SvrAddr\": " << JsonString(s.SvrAddr.view())
            << ", \"SvrApop\": " << Bool(s.SvrApop) << ", \"SvrUser\": " << JsonString(s.SvrUser.view())
            << ", \"SvrPswd\": \"*****\", \"SvrWave\": " << JsonString(s.SvrWave.view()) << ", \"SvrWaveUse\": " << Bool(s.SvrWaveUse)
            << ", \"SvrUse\": " << Bool(s.SvrUse) << ", \"SvrPort\": " << s.SvrPort << ", \"SvrAll\": " << Bool(s.SvrAll)
            << ", \"SvrSecure\": " << s.SvrSecure << ", \"SvrCertHash\": " << JsonString(s.SvrCertHash.view())
            << ", \"MailCount\": " << s.MailCount << ", \"addresses\": [";
        for (int j = 0; j < s.MailCount && j < kMaxAddresses; ++j) {
            const TargetAddress& t = s.Addresses[j];
            out << (j ? ", " : "") << "{\"MailName\": " << JsonString(t.MailName.view()) << ", \"MailAddr\": " << JsonString(t.MailAddr.view())
                << ", \"MailWave\": " << JsonString(t.MailWave.view()) << ", \"MailUse\": " << Bool(t.MailUse) << "}";
        }
        out << "]}";
    }
    out << "\n  ],\n  \"options\": {\n";
    out << "    \"CfgBeep\": " << Bool(o.CfgBeep) << ", \"CfgWave\": " << Bool(o.CfgWave) << ", \"CfgMsg\": " << Bool(o.CfgMsg)
        << ", \"CfgErrMsg\": " << Bool(o.CfgErrMsg) << ", \"CfgCloseMsg\": " << Bool(o.CfgCloseMsg) << ",\n"
        << "    \"CfgCloseTime\": " << o.CfgCloseTime << ", \"CfgTimer\": " << Bool(o.CfgTimer) << ", \"CfgTiming\": " << o.CfgTiming
        << ", \"CfgTimeout\": " << o.CfgTimeout << ",\n"
        << "    \"CfgUsePswd\": " << Bool(o.CfgUsePswd) << ", \"CfgPswd\": \"*****\", \"CfgVerChk\": " << Bool(o.CfgVerChk)
        << ", \"CfgScrollLock\": " << Bool(o.CfgScrollLock) << ", \"CfgProtLog\": " << Bool(o.CfgProtLog) << ",\n"
        << "    \"CfgUnconsent\": " << Bool(o.CfgUnconsent) << ", \"CfgSaveCM\": " << Bool(o.CfgSaveCM)
        << ", \"CfgShortcutSU\": " << Bool(o.CfgShortcutSU) << ",\n"
        << "    \"CfgLMouse1\": " << o.CfgLMouse1 << ", \"CfgLMouse2\": " << o.CfgLMouse2 << ", \"CfgRMouse1\": " << o.CfgRMouse1
        << ", \"CfgRMouse2\": " << o.CfgRMouse2 << ", \"CfgMMouse1\": " << o.CfgMMouse1 << ", \"CfgMMouse2\": " << o.CfgMMouse2 << ",\n"
        << "    \"MBAppIndex\": " << o.MBAppIndex << ", \"MBCount\": " << o.MB.MBCount << ", \"applications\": [";
    // Bounded by kMaxApps in the same way as the accounts and addresses above.
    for (int i = 0; i < o.MB.MBCount && i < kMaxApps; ++i) {
        const AppEntry& app = o.MB.Apps[i];
        out << (i ? ", " : "") << "{\"K_MB_NAME\": " << JsonString(app.K_MB_NAME.view()) << ", \"K_MB_PATH\": " << JsonString(app.K_MB_PATH.view())
            << ", \"K_MB_SERVER\": " << app.K_MB_SERVER << ", \"K_MB_AUTO\": " << Bool(app.K_MB_AUTO) << "}";
    }
    out << "],\n    \"K_RE_WIDTH\": [" << o.K_RE_WIDTH[0] << ", " << o.K_RE_WIDTH[1] << ", " << o.K_RE_WIDTH[2] << "]\n  }\n}\n";
}

// Every usage or folder error goes through here, which keeps their exit status at 2.
int Fail(std::ostream& err, const std::string& message) {
    err << "larkcheck: " << message << "\n";
    return 2;
}

int RunCheck(const std::filesystem::path& dir, bool withLog, AccountStore& accounts, CheckOptions& options, std::ostream& out,
             std::ostream& err) {
    // Without an event host nothing can be checked, so the run ends with status 2 before the
    // engine is built.
    std::unique_ptr<EventHost> host = CreateEventHost();
    if (!host) return Fail(err, "the sockets of this system cannot be used");
    ConsoleNotifier notifier;
    CheckEngine engine(accounts, options, dir,
                       CheckEngine::Host{host->Transport(), host->Timers(), host->Clock(), host->Online(), notifier});
    // The handler is set before the cycle starts, so every timer the engine arms reaches OnTimer.
    host->SetTickHandler([&engine](int id) { engine.OnTimer(id); });
    // The seen lists are loaded before any row is reported or any server is contacted.
    engine.LoadSeenLists();
    // Problems with shared seen files are reported through the engine like any other error row, so
    // they count toward ErrorOccurred.
    for (const NoticeRow& row : SharedSeenFileRows(accounts)) engine.ReportError(row.first, row.second, row.third);
    engine.StartCheckCycle();
    // Drives the host's events until the engine clears Checking, that is, until the cycle has
    // finished.
    host->RunUntil([&engine] { return !engine.Checking; });
    // Saving happens after the cycle; each file that could not be written becomes one more error
    // row and sets the exit status to 1.
    for (const std::string& file : SaveSeenLists(engine.SeenLists, accounts, dir))
        engine.ReportError("設定", kSaveFailedRowText, file);

    for (const ReceivedMail& row : engine.ResultList)
        out << RowField(row.Content) << '\t' << RowField(row.Subject) << '\t' << RowField(row.Sender) << '\n';
    if (withLog) {
        out << "--\n";
        for (const std::string& line : engine.ProtocolLog) out << Cp932ToUtf8(line) << '\n';
    }
    // The totals go to standard error so that standard output holds only rows and, with --log, the
    // protocol log.
    err << Cp932ToUtf8(engine.TotalsText);
    return engine.ErrorOccurred ? 1 : 0;
}

// The caller has already checked that index lies below both SvrCount and kMaxAccounts.
int RunProbe(const AccountStore& accounts, const CheckOptions& options, int index, std::ostream& out, std::ostream& err) {
    std::unique_ptr<EventHost> host = CreateEventHost();
    if (!host) return Fail(err, "the sockets of this system cannot be used");
    ProbeOutcome outcome;
    {
        // The probe lives in an inner scope so that it is destroyed right after its outcome has
        // been copied out.
        ConnectionProbe probe(host->Transport(), host->Timers(), accounts.Accounts[index],
                              ProbeTimeoutSeconds(options.CfgTimeout));
        host->SetTickHandler([&probe](int id) { probe.OnTimer(id); });
        probe.Start();
        host->RunUntil([&probe] { return probe.Done(); });
        // The handler captures the probe by reference, so it is cleared before the probe leaves
        // scope; a later tick cannot reach a destroyed object.
        host->SetTickHandler(nullptr);
        outcome = probe.Outcome();
    }
    out << Cp932ToUtf8(DescribeOutcome(outcome)) << '\n';
    return outcome.succeeded ? 0 : 1;
}

// An account number: decimal digits only.
bool ParseIndex(const std::string& text, int& index) {
    // At most three digits, so the value stays at or below 999 and cannot overflow. For example,
    // "012" gives 12 and "1a" is rejected.
    if (text.empty() || text.size() > 3) return false;
    index = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        index = index * 10 + (c - '0');
    }
    return true;
}

}  // namespace

int RunLarkcheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return 2;
    }
    // Help is checked before the command name, so "-h" is never reported as an unknown command.
    if (args[0] == "--help" || args[0] == "-h") {
        out << kUsage;
        return 0;
    }
    const std::string& command = args[0];
    if (command != "check" && command != "settings" && command != "probe")
        return Fail(err, "unknown command '" + command + "' (see --help)");
    bool withLog = false;
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // --log is accepted only after "check"; after the other commands it falls through to the
        // unknown-option error. "--help" anywhere prints the usage and ends with status 0.
        if (args[i] == "--log" && command == "check")
            withLog = true;
        else if (args[i] == "--help")
            return out << kUsage, 0;
        else if (args[i].size() > 1 && args[i][0] == '-')
            return Fail(err, "unknown option '" + args[i] + "' (see --help)");
        else
            operands.push_back(args[i]);
    }
    int index = 0;
    if (command == "probe") {
        // For probe, the second operand is parsed and then removed, leaving the folder as the only
        // operand checked below.
        if (operands.size() != 2) return Fail(err, "expected a settings folder and an account number (see --help)");
        if (!ParseIndex(operands[1], index)) return Fail(err, "not an account number: " + operands[1]);
        operands.pop_back();
    }
    if (operands.size() != 1) return Fail(err, "expected one settings folder (see --help)");
    // From UTF-8: a narrow path would be taken in the system's code page, "Zoë" as "Zoe".
    std::filesystem::path dir = std::u8string(operands[0].begin(), operands[0].end());
    std::error_code ec;
    // The error_code overloads report failure without throwing exceptions.
    if (!std::filesystem::is_directory(dir, ec)) return Fail(err, "no such folder: " + operands[0]);
    // Opening an iterator tests whether the folder can be listed; the iterator itself is not used.
    std::filesystem::directory_iterator probe(dir, ec);
    if (ec) return Fail(err, "cannot read the folder: " + operands[0]);

    // Every known settings file that exists must be readable before anything is loaded. A file
    // that cannot be read stops the run with status 2 instead of reaching the loaders.
    for (const char* name : {kServerInfoFile, kMailInfoFile, kConfigFile, kLegacyConfFile, kLegacyZevFile}) {
        std::filesystem::path file = dir / name;
        if (FileExists(file) && !ReadFileBytes(file)) return Fail(err, "cannot read " + operands[0] + "/" + name);
    }

    auto accounts = std::make_unique<AccountStore>();
    CheckOptions options;
    LoadAccountsWithImport(dir, *accounts);
    LoadOptionsWithImport(dir, options);
    if (command == "settings") {
        PrintSettings(out, *accounts, options);
        return 0;
    }
    if (command == "probe") {
        // Both bounds are needed because SvrCount comes from the files and Accounts is a
        // fixed-size array.
        if (index >= accounts->SvrCount || index >= kMaxAccounts)
            return Fail(err, "no account " + std::to_string(index) + " in " + operands[0]);
        return RunProbe(*accounts, options, index, out, err);
    }
    // Any command that is neither settings nor probe has already been narrowed to check.
    return RunCheck(dir, withLog, *accounts, options, out, err);
}

}  // namespace lw
