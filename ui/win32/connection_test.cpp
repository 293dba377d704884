#include "ui/win32/connection_test.h"

#include "platform/win32/mail_socket.h"
#include "platform/win32/win32_host.h"

namespace lw {

bool RunConnectionTest(const SettingEntry& account, int timeoutSeconds, ProbeOutcome& outcome) {
    // A message window of its own: the test's socket notifications and its timer never meet
    // the main frame's socket or its reply timer.
    Win32Host host;
    CMailSocket socket(host);
    ConnectionProbe probe(socket, host, account, timeoutSeconds);
    host.SetTickHandler([&probe](int id) { probe.OnTimer(id); });
    probe.Start();
    if (!host.RunUntil([&probe] { return probe.Done(); })) {
        probe.Abort();
        return false;
    }
    outcome = probe.Outcome();
    return true;
}

}  // namespace lw
