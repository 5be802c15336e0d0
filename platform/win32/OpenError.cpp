// The system's own message for an error code, on Windows.
#include "../OpenError.h"

#include <windows.h>

namespace platform {

std::string SystemErrorText(long code) {
    char text[512] = {};
    // Inserts are ignored because no arguments are passed for placeholders in the text. An unknown
    // code gives a length of 0 and so the fallback words.
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string message(text, n);
    // System messages end in a full stop and a line break, which would split the sentence before
    // the appended number.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "system error";
    return message + ", error " + std::to_string(code);
}

} // namespace platform
