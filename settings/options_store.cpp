/*
 * Loads and saves the check options in the INI settings file kConfigFile. "Congig" holds the
 * general flags, numbers and column widths; "MailBoot" holds up to kMaxApps applications under
 * numbered keys; "Information" and "Special" are only written. LoadOptions returns 1 and leaves
 * `options` untouched when the file has no section, so LoadOptionsWithImport falls back to the
 * older files. Otherwise it reads each field with its default and clamps the ranges last.
 * SaveOptions builds a new document on every call, so the file holds exactly the keys it sets, in
 * the order it sets them.
 */
#include "settings/options_store.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "text/encoding.h"
#include "settings/ini_file.h"
#include "settings/profile_fields.h"

namespace lw {

namespace {

constexpr const char* kInformation = "Information";
constexpr const char* kCongig = "Congig";  // spelt so in every file
constexpr const char* kMailBoot = "MailBoot";
constexpr const char* kSpecial = "Special";

// "K_MB_NAME_%02d", "K_RE_WIDTH%02d" and the like.
std::string NumberedKey(const char* prefix, int index) {
    // The index is printed with at least two digits: prefix "K_MB_NAME_" and index 3 give
    // "K_MB_NAME_03", and index 12 gives "K_MB_NAME_12".
    char key[32];
    std::snprintf(key, sizeof key, "%s%02d", prefix, index);
    return key;
}

std::string WidthKey(int index) { return NumberedKey("K_RE_WIDTH", index); }

}  // namespace

// Also called after a legacy import, so options from either source end up in the same ranges.
void ClampOptionRanges(CheckOptions& options) {
    options.CfgTiming = std::clamp(options.CfgTiming, kMinTiming, kMaxTiming);
    options.CfgCloseTime = std::clamp(options.CfgCloseTime, kMinCloseTime, kMaxCloseTime);
    options.CfgTimeout = std::clamp(options.CfgTimeout, kMinTimeout, kMaxTimeout);
    // Only -1 (no application) or a valid slot index 0..kMaxApps-1 survives; this check does not
    // compare against MBCount.
    if (options.MBAppIndex < -1 || options.MBAppIndex >= kMaxApps) options.MBAppIndex = -1;
}

int LoadOptions(const std::filesystem::path& dir, CheckOptions& options) {
    using namespace profile;
    const IniFile doc = ReadIniWithBackup(SettingsFilePath(dir, kConfigFile));
    // Both a missing file and one with only preamble lines land here, because ReadIniWithBackup
    // yields a document without sections for each.
    if (doc.SectionNames().empty()) return 1;

    options.CfgBeep = ReadFlag(doc, kCongig, "CfgBeep", 0);
    options.CfgWave = ReadFlag(doc, kCongig, "CfgWave", 0);
    options.CfgMsg = ReadFlag(doc, kCongig, "CfgMsg", 0);
    options.CfgErrMsg = ReadFlag(doc, kCongig, "CfgErrMsg", 0);
    options.CfgCloseMsg = ReadFlag(doc, kCongig, "CfgCloseMsg", 0);
    options.CfgCloseTime = doc.GetInt(kCongig, "CfgCloseTime", 60);
    options.CfgTimer = ReadFlag(doc, kCongig, "CfgTimer", 0);
    options.CfgTiming = doc.GetInt(kCongig, "CfgTiming", 15);
    options.CfgUsePswd = ReadFlag(doc, kCongig, "CfgUsePswd", 0);
    // A missing key also clears it, because the fallback is empty; any enclosing quotes written by
    // SetText are removed again.
    options.CfgPswd = doc.GetString(kCongig, "CfgPswd");  // an empty value clears it
    options.CfgVerChk = ReadFlag(doc, kCongig, "CfgVerChk", 0);
    options.CfgScrollLock = ReadFlag(doc, kCongig, "CfgScrollLock", 0);
    options.CfgProtLog = ReadFlag(doc, kCongig, "CfgProtLog", 0);
    options.CfgUnconsent = ReadFlag(doc, kCongig, "CfgUnconsent", 0);
    options.CfgSaveCM = ReadFlag(doc, kCongig, "CfgSaveCM", 0);
    options.CfgShortcutSU = ReadFlag(doc, kCongig, "CfgShortcutSU", 0);
    options.CfgTimeout = doc.GetInt(kCongig, "CfgTimeout", 120);
    options.CfgLMouse1 = doc.GetInt(kCongig, "CfgLMouse1", 0);
    options.CfgLMouse2 = doc.GetInt(kCongig, "CfgLMouse2", 0);
    options.CfgRMouse1 = doc.GetInt(kCongig, "CfgRMouse1", 0);
    options.CfgRMouse2 = doc.GetInt(kCongig, "CfgRMouse2", 0);
    options.CfgMMouse1 = doc.GetInt(kCongig, "CfgMMouse1", 0);
    options.CfgMMouse2 = doc.GetInt(kCongig, "CfgMMouse2", 0);

    // A count of 99 becomes kMaxApps and a negative count becomes 0, so the loop below never reads
    // past Apps.
    options.MB.MBCount = std::clamp(doc.GetInt(kMailBoot, "MBCount", 0), 0, kMaxApps);
    // This is read before the loop so that an explicit MBAppIndex takes precedence; the per-entry
    // flags below are used only when it is missing or negative.
    options.MBAppIndex = doc.GetInt(kMailBoot, "MBAppIndex", -1);
    for (int i = 0; i < options.MB.MBCount; ++i) {
        AppEntry& app = options.MB.Apps[i];
        ReadText(doc, kMailBoot, NumberedKey("K_MB_NAME_", i), app.K_MB_NAME);
        ReadText(doc, kMailBoot, NumberedKey("K_MB_PATH_", i), app.K_MB_PATH);
        app.K_MB_SERVER = doc.GetInt(kMailBoot, NumberedKey("K_MB_SERVER_", i), 0);
        app.K_MB_AUTO = ReadFlag(doc, kMailBoot, NumberedKey("K_MB_AUTO_", i), 0);
        // Older files flagged the application of the mouse action per entry; the
        // first one flagged becomes MBAppIndex.
        if (options.MBAppIndex < 0 && ReadFlag(doc, kMailBoot, NumberedKey("K_MB_MOUSEOP_", i), 0))
            options.MBAppIndex = i;
    }

    // ClampOptionRanges does not clamp the widths, so any stored number is kept.
    for (int w = 0; w < 3; ++w) options.K_RE_WIDTH[w] = doc.GetInt(kCongig, WidthKey(w), 100);
    ClampOptionRanges(options);
    return 0;
}

bool SaveOptions(const std::filesystem::path& dir, const CheckOptions& options) {
    using namespace profile;
    IniFile doc;
    // Set first, so "Information" is the first section in the file.
    doc.Set(kInformation, "VerInfo", kVersionStamp);

    WriteFlag(doc, kCongig, "CfgBeep", options.CfgBeep);
    WriteFlag(doc, kCongig, "CfgWave", options.CfgWave);
    WriteFlag(doc, kCongig, "CfgMsg", options.CfgMsg);
    WriteFlag(doc, kCongig, "CfgErrMsg", options.CfgErrMsg);
    WriteFlag(doc, kCongig, "CfgCloseMsg", options.CfgCloseMsg);
    doc.SetInt(kCongig, "CfgCloseTime", options.CfgCloseTime);
    WriteFlag(doc, kCongig, "CfgTimer", options.CfgTimer);
    doc.SetInt(kCongig, "CfgTiming", options.CfgTiming);
    WriteFlag(doc, kCongig, "CfgUsePswd", options.CfgUsePswd);
    // SetText quotes a password that starts or ends with a blank, so GetString reads it back
    // whole.
    doc.SetText(kCongig, "CfgPswd", options.CfgPswd.view());
    WriteFlag(doc, kCongig, "CfgVerChk", options.CfgVerChk);
    WriteFlag(doc, kCongig, "CfgScrollLock", options.CfgScrollLock);
    WriteFlag(doc, kCongig, "CfgProtLog", options.CfgProtLog);
    WriteFlag(doc, kCongig, "CfgUnconsent", options.CfgUnconsent);
    WriteFlag(doc, kCongig, "CfgSaveCM", options.CfgSaveCM);
    WriteFlag(doc, kCongig, "CfgShortcutSU", options.CfgShortcutSU);
    doc.SetInt(kCongig, "CfgTimeout", options.CfgTimeout);
    doc.SetInt(kCongig, "CfgLMouse1", options.CfgLMouse1);
    doc.SetInt(kCongig, "CfgLMouse2", options.CfgLMouse2);
    doc.SetInt(kCongig, "CfgRMouse1", options.CfgRMouse1);
    doc.SetInt(kCongig, "CfgRMouse2", options.CfgRMouse2);
    doc.SetInt(kCongig, "CfgMMouse1", options.CfgMMouse1);
    doc.SetInt(kCongig, "CfgMMouse2", options.CfgMMouse2);

    // Entries beyond the clamped count are not written, so the saved MBCount always matches the
    // numbered keys present.
    const int count = std::clamp(options.MB.MBCount, 0, kMaxApps);
    doc.SetInt(kMailBoot, "MBCount", count);
    for (int i = 0; i < count; ++i) {
        const AppEntry& app = options.MB.Apps[i];
        doc.SetText(kMailBoot, NumberedKey("K_MB_NAME_", i), app.K_MB_NAME.view());
        doc.SetText(kMailBoot, NumberedKey("K_MB_PATH_", i), app.K_MB_PATH.view());
        doc.SetInt(kMailBoot, NumberedKey("K_MB_SERVER_", i), app.K_MB_SERVER);
        // K_MB_MOUSEOP_ is never written; a file saved here carries only MBAppIndex, and the old
        // per-entry flags disappear.
        WriteFlag(doc, kMailBoot, NumberedKey("K_MB_AUTO_", i), app.K_MB_AUTO);
    }
    doc.SetInt(kMailBoot, "MBAppIndex", options.MBAppIndex);

    // Always "0", whatever was in the file before.
    doc.Set(kSpecial, "Log", "0");
    // Written last, as the file has always had them: they land at the end of "Congig".
    for (int w = 0; w < 3; ++w) doc.SetInt(kCongig, WidthKey(w), options.K_RE_WIDTH[w]);

    // The document replaces the whole file, so keys this function does not set are lost from the
    // file.
    return WriteIniWithBackup(SettingsFilePath(dir, kConfigFile), doc);
}

}  // namespace lw
