/*
 * Builds the message of a finished connection test: its text, its kind, and the pin a failed test
 * offers to trust.
 */
#include "ui/probe_report.h"

namespace lw {

ProbeReport ReportOf(const ProbeOutcome& outcome) {
    ProbeReport report;
    report.text = DescribeOutcome(outcome);
    report.pin = TrustablePin(outcome);
    // A failed test without a pin keeps the default kind, kFailed.
    if (outcome.succeeded)
        report.kind = ProbeReport::Kind::kSucceeded;
    else if (!report.pin.empty())
        report.kind = ProbeReport::Kind::kTrustQuestion;
    if (report.kind == ProbeReport::Kind::kTrustQuestion) report.text += std::string("\n\n") + kTrustQuestionText;
    return report;
}

}  // namespace lw
