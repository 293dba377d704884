// The account dialog (130).
#pragma once

#include <windows.h>

#include <functional>

#include "engine/connection_probe.h"
#include "settings/records.h"

namespace lw {

// Edits a copy of `entry` modally. True when the user confirmed a valid form: `entry` then
// holds the edited copy (SvrUse untouched). False (cancelled): `entry` is unchanged. The
// name must differ from those of the other accounts of `accounts`; `index` is the slot of
// the account being edited, -1 for a new one. Its connection test gives up after
// `probeTimeoutSeconds`; `test` runs it (RunConnectionTest unless given).
using ConnectionTester = std::function<bool(const SettingEntry& account, int timeoutSeconds, ProbeOutcome& outcome)>;
bool RunServerInfoDlg(HINSTANCE instance, HWND owner, SettingEntry& entry, const AccountStore& accounts, int index,
                      int probeTimeoutSeconds = kProbeDefaultTimeoutSeconds, ConnectionTester test = {});

}  // namespace lw
