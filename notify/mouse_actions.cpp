/*
 * Maps the tray's six mouse events to the CheckOptions fields holding their configured actions,
 * and maps action codes to label string ids. TrayEventIndex turns a WM_TRAY_* message into the
 * event index that MouseActionField and MouseActionCode then use.
 */
#include "notify/mouse_actions.h"

#include <iterator>

#include "notify/messages.h"
#include "resources/resource.h"

namespace lw {

namespace {
template <class Options>
auto* FieldOf(Options& options, int eventIndex) {
    // One template serves both const and non-const options. The order of this table defines the
    // event indexes: single then double click for left, right and middle.
    decltype(&options.CfgLMouse1) fields[kMouseEventCount] = {&options.CfgLMouse1, &options.CfgLMouse2,
                                                              &options.CfgRMouse1, &options.CfgRMouse2,
                                                              &options.CfgMMouse1, &options.CfgMMouse2};
    return eventIndex >= 0 && eventIndex < kMouseEventCount ? fields[eventIndex] : nullptr;
}
}  // namespace

std::int32_t* MouseActionField(CheckOptions& options, int eventIndex) {
    return FieldOf(options, eventIndex);
}

int MouseActionCode(const CheckOptions& options, int eventIndex) {
    const std::int32_t* field = FieldOf(options, eventIndex);
    // An index outside 0..5 yields kMouseNone instead of reading a field.
    return field ? *field : kMouseNone;
}

int TrayEventIndex(unsigned message) {
    switch (message) {
        // The messages run single clicks first, then double clicks, so the switch reorders them
        // into pairs. For example, WM_TRAY_RCLICK becomes 2.
        case WM_TRAY_LCLICK: return 0;
        case WM_TRAY_LDBLCLK: return 1;
        case WM_TRAY_RCLICK: return 2;
        case WM_TRAY_RDBLCLK: return 3;
        case WM_TRAY_MCLICK: return 4;
        case WM_TRAY_MDBLCLK: return 5;
        default: return -1;
    }
}

bool LeftClickAcknowledges(bool checking, bool errorOccurred, bool newMailNotice) {
    // A left click while an error is shown and no check runs acknowledges it. The same click
    // during a check runs the configured action instead.
    return !checking && (errorOccurred || newMailNotice);
}

unsigned MouseActionLabelId(int code) {
    static constexpr unsigned kLabels[] = {IDS_MOUSE_NONE,    IDS_MOUSE_CHECK,  IDS_MOUSE_MENU,
                                           IDS_MOUSE_CONFIG,  IDS_MOUSE_APPLIST, IDS_MOUSE_QUIT,
                                           IDS_MOUSE_RECHECK, IDS_MOUSE_STARTAPP, IDS_MOUSE_RESULTS};
    // Codes index the table directly: 0 is the label for no action and 8 the label for results.
    if (code < 0 || code >= static_cast<int>(std::size(kLabels))) return 0;
    return kLabels[code];
}

}  // namespace lw
