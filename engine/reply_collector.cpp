#include "engine/reply_collector.h"

#include <algorithm>

namespace lw {

namespace {
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kTerminator = "\r\n.\r\n";
}  // namespace

void ReplyCollector::Expect(Kind kind, std::size_t cap) {
    kind_ = kind;
    cap_ = cap;
    statusEnd_ = scanned_ = end_ = 0;
}

ReplyCollector::Status ReplyCollector::Add(std::string_view bytes) {
    // The caller stops adding once a reply is too long: a flood costs the cap and one read.
    buffer_.append(bytes);
    return Check();
}

ReplyCollector::Status ReplyCollector::Check() {
    if (end_ == 0) {
        if (statusEnd_ == 0) {
            // A CR LF may straddle two reads: look again from the byte before the last look.
            const std::size_t eol = buffer_.find(kCrLf, scanned_ > 0 ? scanned_ - 1 : 0);
            if (eol == std::string::npos) {
                scanned_ = buffer_.size();
            } else {
                statusEnd_ = eol + kCrLf.size();
                scanned_ = eol;  // an empty multi-line reply ends with this very CR LF
                if (kind_ == Kind::kLine || std::string_view(buffer_).starts_with("-ERR")) end_ = statusEnd_;
            }
        }
        if (statusEnd_ != 0 && end_ == 0) {
            const std::size_t back = kTerminator.size() - 1;
            const std::size_t from = scanned_ > back ? scanned_ - back : 0;
            const std::size_t found = buffer_.find(kTerminator, std::max(from, statusEnd_ - kCrLf.size()));
            if (found == std::string::npos)
                scanned_ = buffer_.size();
            else
                end_ = found + kTerminator.size();
        }
    }
    if (end_ != 0 && end_ <= cap_) return Status::kComplete;
    if (end_ != 0 || buffer_.size() > cap_) return Status::kTooLong;
    return Status::kPartial;
}

std::string ReplyCollector::Take() {
    std::string reply = buffer_.substr(0, end_);
    buffer_.erase(0, end_);
    statusEnd_ = scanned_ = end_ = 0;
    return reply;
}

void ReplyCollector::Reset() {
    std::string().swap(buffer_);
    statusEnd_ = scanned_ = end_ = 0;
}

}  // namespace lw
