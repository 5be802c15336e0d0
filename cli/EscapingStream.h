// The one way out of the tool to a terminal or a text file: a stream buffer that shows every
// byte written through it by TextEscaper's rule, put in front of standard output and standard
// error for the tool's whole life. Every message, line, record and tally reaches the terminal
// through it, so that a new one cannot forget the escape, and nothing is escaped at the places
// that write. The tool's own control sequences (a verdict's colour, a line taken back, the
// operator's screen) are the one thing that goes past it, and only by saying so: Verbatim.
#pragma once

#include "TerminalText.h"

#include <ostream>
#include <streambuf>
#include <string_view>

namespace cli {

class EscapingBuffer final : public std::streambuf {
public:
    // Writes to `to`, which it does not own.
    explicit EscapingBuffer(std::streambuf* to) : to_(to) {}
    ~EscapingBuffer() override;
    EscapingBuffer(const EscapingBuffer&) = delete;
    EscapingBuffer& operator=(const EscapingBuffer&) = delete;
    // Bytes the tool made itself, written as they are; false when they could not be.
    bool PutVerbatim(std::string_view bytes);
    std::streambuf* Target() const { return to_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    // A flush shows all that came: a character cut short is shown as its bytes.
    int sync() override;

private:
    bool Put(const std::string& shown);
    std::streambuf* to_;
    TextEscaper escaper_;
};

// The tool's own bytes, past the escape of a stream that has one (and as they are to any other
// stream): `out << Verbatim("\033[32m") << word << Verbatim("\033[0m")`. Only for sequences
// the tool writes itself, and for a layout whose texts were escaped as it was laid out
// (EscapedToFit): never for text that came from outside.
struct Verbatim {
    std::string_view bytes;
};
std::ostream& operator<<(std::ostream& out, const Verbatim& verbatim);

// Standard output and standard error escaped while it lives; given back as they were after.
class EscapedStandardStreams {
public:
    EscapedStandardStreams();
    ~EscapedStandardStreams();
    EscapedStandardStreams(const EscapedStandardStreams&) = delete;
    EscapedStandardStreams& operator=(const EscapedStandardStreams&) = delete;

private:
    EscapingBuffer out_, err_;
};

} // namespace cli
