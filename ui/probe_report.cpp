#include "ui/probe_report.h"

#include "settings/records.h"

namespace lw {

ProbeReport ReportOf(const ProbeOutcome& outcome) {
    ProbeReport report;
    if (outcome.succeeded) {
        report.kind = ProbeReport::Kind::kSucceeded;
        report.text = std::string(kProbeSucceededText) + "\nメッセージ数: " + std::to_string(outcome.messageCount);
        return report;
    }
    report.text = outcome.text;
    const PeerCertificate* certificate = outcome.certificate ? &*outcome.certificate : nullptr;
    if (certificate == nullptr || !MayPinAfter(outcome.fault) || !IsCertHash(certificate->sha256)) {
        if (!outcome.detail.empty()) report.text += "\n" + outcome.detail;
        return report;
    }
    report.kind = ProbeReport::Kind::kTrustQuestion;
    report.pin = certificate->sha256;
    report.text += "\n\n発行先: " + certificate->subject + "\n発行者: " + certificate->issuer + "\n有効期間: " +
                   certificate->validFrom + " から " + certificate->validTo + "\nSHA-256: " +
                   FormatFingerprint(certificate->sha256) + "\n\n" + kTrustQuestionText;
    return report;
}

}  // namespace lw
