// The status log's texts, exactly as the window shows them.
#include "LogLines.h"

namespace LogLines {

// The port comes as text, so a device path fits between the brackets as well as a COM number.
std::string LinkAttempt(const std::string& port) {
    return "Link Device COM Port = [ " + port + " ]";
}
// Built on LinkAttempt so that the two lines of one link can't drift apart.
std::string LinkOk(const std::string& port) {
    return LinkAttempt(port) + " ..... OK";
}
std::string ReaderSerialNumber(const std::string& s) {
    return "Reader S/N = [ " + s + " ] ..... OK";
}
std::string ReaderVersion(const std::string& v) {
    return "Reader Version = [ " + v + " ] ..... OK";
}
std::string CardId(const std::string& id) {
    return "Read ID Data = [ " + id + " ] ..... OK";
}
std::string NoCard() {
    return "No Card ..... OK";
}
std::string BlockData(const std::string& d) {
    return "Read Block Data = [ " + d + " ] ..... OK";
}
std::string WriteData(const std::string& d) {
    return "Write Block Data = [ " + d + " ] ..... OK";
}
std::string OpenPortError(const std::string& port) {
    return "Open COM Port [ " + port + " ] Error!";
}
std::string Failed() {
    return "Error!";
}
// Differs from Failed by the missing exclamation mark; the two must stay separate to keep each
// operation's log text.
std::string WriteFailed() {
    return "Error";
}

} // namespace LogLines
