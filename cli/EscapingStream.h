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
    // The system's error (errno) of the first write or flush to the target that failed, taken
    // as it failed; 0 while none has.
    int WriteError() const { return writeError_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    // A flush shows all that came: a character cut short is shown as its bytes.
    int sync() override;

private:
    bool Put(const std::string& shown);
    // A write or flush to the target, its error kept when it fails.
    bool Written(bool done);
    std::streambuf* to_;
    TextEscaper escaper_;
    int writeError_ = 0;
};

// Why writing to `out` failed, for "write error: standard output: ...": the error its escape
// took when the write failed. errno by the time the failure is said is another call's (a
// terminal's size asked, the first write to stderr asking whether it is a terminal), so every
// command's message reads it here. A stream without the escape: errno as it is.
int WriteError(const std::ostream& out);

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
