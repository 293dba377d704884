// The account dialog's connection test on a socket of its own.
#pragma once

#include "engine/connection_probe.h"
#include "settings/records.h"

namespace lw {

// Runs the test with `account`, pumping the thread's messages until it ends, so the main
// frame (and a check it is running) carries on meanwhile. False when the program was told to
// quit during the test: it was then given up and `outcome` is unchanged.
bool RunConnectionTest(const SettingEntry& account, int timeoutSeconds, ProbeOutcome& outcome);

}  // namespace lw
