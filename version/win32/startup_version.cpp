/*
 * Supplies the Windows side of the start-up version check: reads the program's code from string
 * 61233, falling back to kOwnVersionCode, and checks it through a fresh transport against the
 * default endpoint.
 */
#include "version/win32/startup_version.h"

#include "text/encoding.h"
#include "version/version_check.h"

namespace lw {

std::string OwnVersionCode(HINSTANCE instance) {
    const wchar_t* text = nullptr;
    // A length of 0 asks for a pointer into the resource itself.
    const int length = LoadStringW(instance, 61233, reinterpret_cast<wchar_t*>(&text), 0);
    if (length <= 0 || text == nullptr) return std::string(kOwnVersionCode);
    // Resource strings are not null-terminated, so the returned length bounds the view.
    return Utf16ToCp932(std::wstring_view(text, static_cast<std::size_t>(length)));
}

void AddStartupVersionRow(CheckEngine& engine, HINSTANCE instance) {
    // The transport lives only for this call.
    const std::unique_ptr<VersionTransport> transport = MakeVersionTransport();
    AddStartupVersionRow(engine, *transport, DefaultVersionEndpoint(), OwnVersionCode(instance));
}

}  // namespace lw
