// Collects one POP3 reply at a time from reads of any size: a single line up to its CR LF, or a
// multi-line reply up to its terminating line (a "-ERR" status line ends it at once). Every reply
// has a size cap, so a server that never ends a reply cannot make the buffer grow without bound.
// Bytes received beyond the end of a reply stay for the next one, as on any stream.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lw {

class ReplyCollector {
public:
    enum class Kind { kLine, kMultiLine };
    enum class Status { kPartial, kComplete, kTooLong };

    // Starts collecting the next reply; bytes left over from the last one are its beginning.
    void Expect(Kind kind, std::size_t cap);
    // Appends received bytes and tells where the awaited reply stands.
    Status Add(std::string_view bytes);
    // Where the awaited reply stands with the bytes already received.
    Status Check();
    // The complete reply (status line and, for a multi-line reply, its terminating line), taken
    // out of the buffer; what followed it stays for the next reply.
    std::string Take();
    // The bytes received so far for the awaited reply (for the detail of a refusal).
    std::string_view Pending() const { return buffer_; }
    // Forgets everything received and frees the buffer.
    void Reset();

private:
    Kind kind_ = Kind::kLine;
    std::size_t cap_ = 0;
    std::string buffer_;
    std::size_t statusEnd_ = 0;  // just after the status line's CR LF; 0 while it is incomplete
    std::size_t scanned_ = 0;    // the searches resume here, so a reply costs linear time
    std::size_t end_ = 0;        // just after the complete reply; 0 while it is incomplete
};

}  // namespace lw
