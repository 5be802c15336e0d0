#include "EscapingStream.h"

#include <cerrno>
#include <iostream>

namespace cli {

EscapingBuffer::~EscapingBuffer() {
    sync();
}

bool EscapingBuffer::Written(bool done) {
    // A failed write that set no errno (a short write) is still a failure of the device.
    if (!done && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
    return done;
}

bool EscapingBuffer::Put(const std::string& shown) {
    const auto size = static_cast<std::streamsize>(shown.size());
    if (size == 0) return true;
    errno = 0;
    return Written(to_->sputn(shown.data(), size) == size);
}

bool EscapingBuffer::PutVerbatim(std::string_view bytes) {
    // What came before it is shown first, whole: a sequence ends any character cut short.
    std::string shown;
    escaper_.End(shown);
    shown.append(bytes);
    return Put(shown);
}

EscapingBuffer::int_type EscapingBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize EscapingBuffer::xsputn(const char* s, std::streamsize n) {
    std::string shown;
    escaper_.Take(std::string_view(s, static_cast<size_t>(n)), shown);
    return Put(shown) ? n : 0;
}

int EscapingBuffer::sync() {
    std::string shown;
    escaper_.End(shown);
    if (!Put(shown)) return -1;
    errno = 0;
    return Written(to_->pubsync() == 0) ? 0 : -1;
}

int WriteError(const std::ostream& out) {
    const auto* escaping = dynamic_cast<const EscapingBuffer*>(out.rdbuf());
    return escaping && escaping->WriteError() != 0 ? escaping->WriteError() : errno;
}

std::ostream& operator<<(std::ostream& out, const Verbatim& verbatim) {
    auto* escaping = dynamic_cast<EscapingBuffer*>(out.rdbuf());
    if (!escaping)
        return out.write(verbatim.bytes.data(),
                         static_cast<std::streamsize>(verbatim.bytes.size()));
    const std::ostream::sentry ready(out);
    if (ready && !escaping->PutVerbatim(verbatim.bytes)) out.setstate(std::ios::badbit);
    if (out.flags() & std::ios::unitbuf) out.flush();
    return out;
}

EscapedStandardStreams::EscapedStandardStreams()
    : out_(std::cout.rdbuf()), err_(std::cerr.rdbuf()) {
    std::cout.rdbuf(&out_);
    std::cerr.rdbuf(&err_);
}

EscapedStandardStreams::~EscapedStandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::cerr.rdbuf(err_.Target());
    std::cout.rdbuf(out_.Target());
}

} // namespace cli
