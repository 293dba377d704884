/*
 * Loads and saves the account list and each account's target addresses as two INI files, each read
 * from its _bak backup when that backup has sections. LoadAccounts reads the account count and
 * each account's section from the server file. Only when there is at least one account does it
 * read each account's address count and address sections from the mail file. SaveAccounts builds
 * both documents from scratch, so sections beyond the saved counts disappear, and it stores
 * passwords XORed with kPasswordXor.
 */
#include "settings/account_store.h"

#include <algorithm>
#include <string>

#include "text/encoding.h"
#include "settings/ini_file.h"
#include "settings/profile_fields.h"

namespace lw {

namespace {

constexpr const char* kSvrIndex = "SvrIndex";
constexpr const char* kMainIndexCount = "MainIndexCount";
constexpr const char* kMailIndex = "MailIndex";

// SvrUse defaults to 1 while the other flags default to 0, so a section without SvrUse reads with
// it set.
void ReadAccount(const IniFile& doc, const std::string& section, ServerAccount& account) {
    using namespace profile;
    ReadText(doc, section, "SvrName", account.SvrName);
    ReadText(doc, section, "SvrAddr", account.SvrAddr);
    account.SvrApop = ReadFlag(doc, section, "SvrApop", 0);
    ReadText(doc, section, "SvrUser", account.SvrUser);
    std::string password = doc.GetString(section, "SvrPswd");
    // An empty or missing value leaves SvrPswd as it was.
    if (!password.empty()) {
        XorBytes(password.data(), password.size(), kPasswordXor);
        account.SvrPswd = password;  // ends at the first NUL the unscrambling made
    }
    ReadText(doc, section, "SvrWave", account.SvrWave);
    account.SvrWaveUse = ReadFlag(doc, section, "SvrWaveUse", 0);
    account.SvrAll = ReadFlag(doc, section, "SvrAll", 0);
    account.SvrUse = ReadFlag(doc, section, "SvrUse", 1);
    account.SvrPort = doc.GetInt(section, "SvrPort", kDefaultPort);
    const std::int32_t secure = doc.GetInt(section, "SvrSecure", 0);
    // Values outside 0..2 fall back to 0, so a stored 5 or -1 reads as 0.
    account.SvrSecure = secure >= 0 && secure <= 2 ? secure : 0;
    // A malformed hash would trust nothing; it is dropped rather than kept half-valid.
    const std::string hash = doc.GetString(section, "SvrCertHash");
    account.SvrCertHash = IsCertHash(hash) ? hash : std::string();
}

void ReadAddresses(const IniFile& doc, int accountIndex, ServerAccount& account) {
    using namespace profile;
    // LoadAccounts has already clamped MailCount to at most kMaxAddresses.
    for (int j = 0; j < account.MailCount; ++j) {
        const std::string section = IndexedName(kMailIndex, accountIndex, j);
        TargetAddress& address = account.Addresses[j];
        ReadText(doc, section, "MailName", address.MailName);
        ReadText(doc, section, "MailAddr", address.MailAddr);
        ReadText(doc, section, "MailWave", address.MailWave);
        address.MailUse = ReadFlag(doc, section, "MailUse", 0);
    }
}

}  // namespace

void XorBytes(char* text, std::size_t length, unsigned char key) {
    // Each byte passes through unsigned char, so the result does not depend on whether char is
    // signed.
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ key);
}

bool AccountPasswordStorable(std::string_view password) {
    std::string stored(password);
    XorBytes(stored.data(), stored.size(), kPasswordXor);
    // SetText cuts a value at its first CR, LF or NUL, so a password whose scrambled form held one
    // would be saved shortened; this tests the same bytes beforehand.
    return FitsOnOneIniLine(stored);
}

int LoadAccounts(const std::filesystem::path& dir, AccountStore& store) {
    const IniFile servers = ReadIniWithBackup(SettingsFilePath(dir, kServerInfoFile));
    // GetInt returns the -1 fallback when the key is missing or empty, and a stored negative count
    // is treated the same way.
    const std::int32_t count = servers.GetInt(kSvrIndex, "SvrCount", -1);
    if (count < 0) {
        store.SvrCount = 0;
        return 1;
    }
    // A larger stored count reads only the first kMaxAccounts sections.
    store.SvrCount = std::min(count, kMaxAccounts);
    for (int i = 0; i < store.SvrCount; ++i)
        ReadAccount(servers, profile::IndexedName(kSvrIndex, i), store.Accounts[i]);
    // With zero accounts the mail file is not opened at all.
    if (store.SvrCount == 0) return 0;

    const IniFile mails = ReadIniWithBackup(SettingsFilePath(dir, kMailInfoFile));
    for (int a = 0; a < store.SvrCount; ++a) {
        ServerAccount& account = store.Accounts[a];
        const std::int32_t mailCount = mails.GetInt(profile::IndexedName(kMainIndexCount, a), "MailCount", -1);
        if (mailCount < 0) {
            // A missing count ends the address part; later accounts keep none.
            account.MailCount = 0;
            break;
        }
        account.MailCount = std::min(mailCount, kMaxAddresses);
        ReadAddresses(mails, a, account);
    }
    return 0;
}

bool SaveAccounts(const std::filesystem::path& dir, const AccountStore& store) {
    using namespace profile;
    // A negative SvrCount saves 0 accounts, and a count above kMaxAccounts saves only the first
    // kMaxAccounts.
    const int count = std::clamp(store.SvrCount, 0, kMaxAccounts);

    IniFile servers;
    servers.SetInt(kSvrIndex, "SvrCount", count);
    for (int a = 0; a < count; ++a) {
        const ServerAccount& account = store.Accounts[a];
        const std::string section = IndexedName(kSvrIndex, a);
        servers.SetText(section, "SvrName", account.SvrName.view());
        servers.SetText(section, "SvrAddr", account.SvrAddr.view());
        WriteFlag(servers, section, "SvrApop", account.SvrApop);
        servers.SetText(section, "SvrUser", account.SvrUser.view());
        std::string password = account.SvrPswd.str();
        XorBytes(password.data(), password.size(), kPasswordXor);
        // SetText wraps a value that starts or ends with a blank in double quotes, and GetString
        // strips them on load, so such a scrambled password still round-trips.
        servers.SetText(section, "SvrPswd", password);
        servers.SetText(section, "SvrWave", account.SvrWave.view());
        WriteFlag(servers, section, "SvrWaveUse", account.SvrWaveUse);
        WriteFlag(servers, section, "SvrAll", account.SvrAll);
        WriteFlag(servers, section, "SvrUse", account.SvrUse);
        servers.SetInt(section, "SvrPort", account.SvrPort);
        // Plain accounts keep exactly the keys they always had.
        if (account.SvrSecure != 0) servers.SetInt(section, "SvrSecure", account.SvrSecure);
        if (!account.SvrCertHash.empty()) servers.SetText(section, "SvrCertHash", account.SvrCertHash.view());
    }
    // A failure here does not stop the mail file from being written, but it makes the result
    // false.
    const bool serversWritten = WriteIniWithBackup(SettingsFilePath(dir, kServerInfoFile), servers);

    IniFile mails;
    for (int a = 0; a < count; ++a) {
        const ServerAccount& account = store.Accounts[a];
        const int mailCount = std::clamp(account.MailCount, 0, kMaxAddresses);
        mails.SetInt(IndexedName(kMainIndexCount, a), "MailCount", mailCount);
        for (int j = 0; j < mailCount; ++j) {
            const TargetAddress& address = account.Addresses[j];
            const std::string section = IndexedName(kMailIndex, a, j);
            mails.SetText(section, "MailName", address.MailName.view());
            mails.SetText(section, "MailAddr", address.MailAddr.view());
            mails.SetText(section, "MailWave", address.MailWave.view());
            WriteFlag(mails, section, "MailUse", address.MailUse);
        }
    }
    // With no accounts the mail document is empty, and WriteIniWithBackup removes the file instead
    // of writing it.
    const bool mailsWritten = WriteIniWithBackup(SettingsFilePath(dir, kMailInfoFile), mails);
    return serversWritten && mailsWritten;
}

}  // namespace lw
