/*
 * Turns a line of port settings into a LineSettings in which an unset optional means the text did
 * not name that part. ParseLineSettings normalises the text and picks one of two form parsers, and
 * both pass their pieces to the same small value parsers. One bad piece fails the whole text.
 * Values are stored as they are read, so a failure can leave the result partly filled.
 */
#include "LineSettings.h"
#include "../ParseDecimal.h"

#include <cctype>
#include <vector>

namespace platform {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Keeps empty parts: "9600,,8" gives "9600", "" and "8". The positional form relies on this to
// hold later fields in place, while the keyword form drops the empty parts that repeated blanks
// produce. The result has at least one part, even for empty text.
std::vector<std::string> Split(const std::string& s, const char* separators) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : s) {
        if (std::string(separators).find(c) != std::string::npos) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

bool ParseBaud(const std::string& s, uint32_t& baud) {
    return ParseDecimal(s, 1, 999999999, baud);
}

// Expects a lower-case letter, which ParseLineSettings ensures by lowering the whole text first.
// `parity` is left alone on failure.
bool ParseParity(const std::string& s, Parity& parity) {
    if (s.size() != 1) return false;
    switch (s[0]) {
    case 'n':
        parity = Parity::None;
        return true;
    case 'e':
        parity = Parity::Even;
        return true;
    case 'o':
        parity = Parity::Odd;
        return true;
    case 'm':
        parity = Parity::Mark;
        return true;
    case 's':
        parity = Parity::Space;
        return true;
    default:
        return false;
    }
}

bool ParseDataBits(const std::string& s, int& bits) {
    if (s.size() != 1 || s[0] < '5' || s[0] > '8') return false;
    bits = s[0] - '0';
    return true;
}

bool ParseStopBits(const std::string& s, StopBits& stop) {
    if (s == "1")
        stop = StopBits::One;
    else if (s == "1.5")
        stop = StopBits::OnePointFive;
    else if (s == "2")
        stop = StopBits::Two;
    else
        return false;
    return true;
}

bool ParseOnOff(const std::string& s, bool& on) {
    if (s == "on")
        on = true;
    else if (s == "off")
        on = false;
    else
        return false;
    return true;
}

// "COM3" or "COM3:" at the start of the keyword form names the device; it changes nothing.
bool IsDeviceName(const std::string& word) {
    // The word is already in lower case here. At least one digit must follow "com", so "com3" and
    // "com3:" pass, but "com:" does not: without its colon it ends at 3, right after the prefix.
    if (word.size() < 4 || word.compare(0, 3, "com") != 0) return false;
    size_t end = word.back() == ':' ? word.size() - 1 : word.size();
    if (end == 3) return false;
    for (size_t i = 3; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    return true;
}

// Fields are taken by position: baud, parity, data bits, stop bits, flow. An empty parity, data or
// stop field is skipped and stays unset, so "9600,,7" sets the baud rate and 7 data bits and says
// nothing of parity.
bool ParsePositional(const std::string& text, LineSettings& out) {
    std::vector<std::string> fields = Split(text, ",");
    if (fields.size() > 5) return false;
    for (std::string& f : fields)
        f = Trim(f);
    // A fifth field must be x or p. A trailing comma, as in "9600,n,8,1,", makes an empty fifth
    // field and is refused.
    if (fields.size() == 5) {
        if (fields[4] == "x")
            out.flow = FlowControl::XonXoff;
        else if (fields[4] == "p")
            out.flow = FlowControl::Hardware;
        else
            return false;
    } else {
        out.flow = FlowControl::None;
    }
    uint32_t baud = 0;
    // Handed to the parser even when empty, unlike the three fields after it, because this form
    // has to start with a baud rate.
    if (!ParseBaud(fields[0], baud)) return false;
    out.baud = baud;
    if (fields.size() > 1 && !fields[1].empty()) {
        Parity p;
        if (!ParseParity(fields[1], p)) return false;
        out.parity = p;
    }
    if (fields.size() > 2 && !fields[2].empty()) {
        int bits = 0;
        if (!ParseDataBits(fields[2], bits)) return false;
        out.dataBits = bits;
    }
    if (fields.size() > 3 && !fields[3].empty()) {
        StopBits stop;
        if (!ParseStopBits(fields[3], stop)) return false;
        out.stopBits = stop;
    }
    return true;
}

bool ParseKeywords(const std::string& text, LineSettings& out) {
    std::vector<std::string> words;
    for (const std::string& w : Split(text, " \t"))
        if (!w.empty()) words.push_back(w);
    // Only the first word may be a device name; a later one has no '=' and fails in the loop. A
    // device name with no setting after it is refused as well.
    if (!words.empty() && IsDeviceName(words[0])) words.erase(words.begin());
    if (words.empty()) return false;
    out.flow = FlowControl::None; // as with the positional form, unless xon or octs say so
    for (const std::string& word : words) {
        size_t eq = word.find('=');
        // Each word must be key=value with a key before the '='. Blanks around the '=' split the
        // word, so "baud = 9600" is refused.
        if (eq == std::string::npos || eq == 0) return false;
        std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        bool on = false;
        if (key == "baud") {
            uint32_t baud = 0;
            if (!ParseBaud(value, baud)) return false;
            out.baud = baud;
        } else if (key == "parity") {
            Parity p;
            if (!ParseParity(value, p)) return false;
            out.parity = p;
        } else if (key == "data") {
            int bits = 0;
            if (!ParseDataBits(value, bits)) return false;
            out.dataBits = bits;
        } else if (key == "stop") {
            StopBits stop;
            if (!ParseStopBits(value, stop)) return false;
            out.stopBits = stop;
        } else if (key == "xon") {
            if (!ParseOnOff(value, on)) return false;
            // "off" is checked but changes nothing, so "octs=on xon=off" keeps hardware flow
            // control. With both on, the later word wins.
            if (on) out.flow = FlowControl::XonXoff;
        } else if (key == "octs") {
            if (!ParseOnOff(value, on)) return false;
            if (on) out.flow = FlowControl::Hardware;
        } else if (key == "to" || key == "odsr" || key == "idsr" || key == "dtr" || key == "rts") {
            // Accepted for compatibility; the modem-control lines are not used here.
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseLineSettings(const std::string& text, LineSettings& settings) {
    std::string lowered = Lower(Trim(text));
    // Cleared before parsing so that nothing from an earlier use of `settings` passes for
    // something this text named.
    settings = LineSettings{};
    if (lowered.empty()) return false;
    // A single '=' anywhere selects the keyword form. That is why the forms can't be mixed:
    // "9600,n,8,1 xon=on" goes to ParseKeywords, which fails on its first word.
    if (lowered.find('=') != std::string::npos) return ParseKeywords(lowered, settings);
    return ParsePositional(lowered, settings);
}

} // namespace platform
