// The tray's mouse events and the actions the user configured for them.
#pragma once

#include <cstdint>

#include "settings/records.h"

namespace lw {

// Event indexes: 0 left click, 1 left double click, 2 right click, 3 right double
// click, 4 middle click, 5 middle double click.
constexpr int kMouseEventCount = 6;

// The option field of an event (CfgLMouse1 .. CfgMMouse2); null outside 0..5.
std::int32_t* MouseActionField(CheckOptions& options, int eventIndex);
// The configured action of an event; kMouseNone for an event outside 0..5.
int MouseActionCode(const CheckOptions& options, int eventIndex);
// The event index of a posted WM_TRAY_* click message; -1 for any other message.
int TrayEventIndex(unsigned message);
// A left click acknowledges a blinking or erroneous icon instead of running its action,
// except while a check runs.
bool LeftClickAcknowledges(bool checking, bool errorOccurred, bool newMailNotice);
// The string id of an action's label; 0 for a code outside 0..8.
unsigned MouseActionLabelId(int code);

}  // namespace lw
