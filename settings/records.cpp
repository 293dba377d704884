/*
 * Implements the slot operations of the settings records. Adding appends at the count after
 * clamping it into range, and deleting shifts later slots down through one shared template that
 * clears the last slot. Account slots, fresh or freed, carry SvrWaveUse set; NewFromList gives a
 * new list entry its defaults.
 */
#include "settings/records.h"

#include <algorithm>

namespace lw {

namespace {
// Removes element `index` of the first `count` slots of `items`, moving the later slots
// down and clearing the freed last slot; -1 when `index` is not in use.
template <typename T, std::size_t N>
int DeleteSlot(T (&items)[N], std::int32_t& count, int index, const T& cleared) {
    // The index must be below both the count and the array size, so a count above N cannot reach
    // past the array.
    if (index < 0 || index >= count || index >= static_cast<int>(N)) return -1;
    // Shifts every later slot, used or not: with N 50, count 3, index 1, slots 2..49 move to 1..48
    // and slot 49 is cleared.
    std::move(items + index + 1, items + N, items + index);
    items[N - 1] = cleared;
    --count;
    return 0;
}
}  // namespace

TargetAddress TargetAddress::NewFromList() {
    TargetAddress a;
    a.MailUse = true;
    return a;
}

ServerAccount ServerAccount::NewFromList() {
    ServerAccount a;
    a.SvrApop = false;
    a.SvrWaveUse = false;
    a.SvrUse = true;
    a.SvrPort = kDefaultPort;
    a.SvrAll = true;
    return a;
}

int ServerAccount::AddAddress(const TargetAddress& address) {
    // Clamping first keeps an out-of-range MailCount from indexing past Addresses; a negative one
    // becomes 0.
    MailCount = std::clamp(MailCount, 0, kMaxAddresses);
    if (MailCount >= kMaxAddresses) return -1;
    Addresses[MailCount++] = address;
    return 0;
}

int ServerAccount::DeleteAddress(int index) { return DeleteSlot(Addresses, MailCount, index, TargetAddress{}); }

AccountStore::AccountStore() {
    for (auto& account : Accounts) account.SvrWaveUse = true;
}

int AccountStore::AddAccount(const ServerAccount& account) {
    SvrCount = std::clamp(SvrCount, 0, kMaxAccounts);
    if (SvrCount >= kMaxAccounts) return -1;
    Accounts[SvrCount] = account;
    Accounts[SvrCount].MailCount = 0;
    ++SvrCount;
    return 0;
}

int AccountStore::DeleteAccount(int index) {
    ServerAccount cleared;
    // Matches the constructor's slots, so a freed slot looks like one never used.
    cleared.SvrWaveUse = true;
    return DeleteSlot(Accounts, SvrCount, index, cleared);
}

void AccountStore::ClearCounters() {
    std::fill(std::begin(NewCount), std::end(NewCount), 0);
    for (auto& row : AddrNewCount) std::fill(std::begin(row), std::end(row), 0);
}

int CheckOptions::AddApp(const AppEntry& app) {
    MB.MBCount = std::clamp(MB.MBCount, 0, kMaxApps);
    if (MB.MBCount >= kMaxApps) return -1;
    MB.Apps[MB.MBCount++] = app;
    return 0;
}

int CheckOptions::DeleteApp(int index) { return DeleteSlot(MB.Apps, MB.MBCount, index, AppEntry{}); }

void CheckOptions::ResetToDefaults() {
    // The kept fields go into a default object, then one assignment replaces everything else.
    CheckOptions fresh;
    fresh.MBAppIndex = MBAppIndex;
    std::copy(std::begin(K_RE_WIDTH), std::end(K_RE_WIDTH), fresh.K_RE_WIDTH);
    *this = fresh;
}

bool IsCertHash(std::string_view text) {
    // Exactly 64 characters, hex digits in either case.
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

}  // namespace lw
