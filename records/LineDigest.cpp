#include "LineDigest.h"

#include <cstring>

namespace records {
namespace {

// A cursor over one line in the shape the journal's writer gives it: JSON with no white space.
// What it can't read so makes it give up, and the caller parses the line instead.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : text_(text) {}

    bool Take(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    char Next() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    size_t At() const { return at_; }

    // A string's text as it stands between its quotes, escapes and all.
    bool RawString(std::string_view& raw, bool& escaped) {
        if (!Take('"')) return false;
        const size_t start = at_;
        for (size_t from = start;;) {
            const void* quote = std::memchr(text_.data() + from, '"', text_.size() - from);
            if (quote == nullptr) return false;
            const size_t end = static_cast<const char*>(quote) - text_.data();
            size_t slashes = 0;
            while (end - slashes > start && text_[end - slashes - 1] == '\\')
                ++slashes;
            if (slashes % 2 == 0) {
                raw = text_.substr(start, end - start);
                escaped = std::memchr(raw.data(), '\\', raw.size()) != nullptr;
                at_ = end + 1;
                return true;
            }
            from = end + 1; // an escaped quote
        }
    }

    // A string's value, its escapes decoded.
    bool String(std::string& value) {
        std::string_view raw;
        bool escaped = false;
        if (!RawString(raw, escaped)) return false;
        if (!escaped) {
            value.assign(raw);
            return true;
        }
        std::string quoted;
        quoted.reserve(raw.size() + 2);
        quoted.append(1, '"').append(raw).append(1, '"');
        const auto decoded = nlohmann::json::parse(quoted, nullptr, false);
        if (decoded.is_discarded() || !decoded.is_string()) return false;
        value = decoded.get<std::string>();
        return true;
    }

    // A key, which this program's keys never escape.
    bool Key(std::string_view& key) {
        bool escaped = false;
        return RawString(key, escaped) && !escaped && Take(':');
    }

    // A number, true, false or null, up to the next separator.
    bool SkipScalar() {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']')
            ++at_;
        return at_ > start;
    }

    // Any value, objects and arrays with all they hold; texts are passed over whole, so a
    // bracket in a text never counts.
    bool SkipValue() {
        int depth = 0;
        for (;;) {
            const char c = Next();
            if (c == '{' || c == '[') {
                ++depth;
                ++at_;
                continue;
            }
            if (c == ',' || c == ':') {
                if (depth == 0) return false;
                ++at_;
                continue;
            }
            if (c == '}' || c == ']') {
                if (depth == 0) return false;
                --depth;
                ++at_;
            } else if (c == '"') {
                std::string_view raw;
                bool escaped = false;
                if (!RawString(raw, escaped)) return false;
            } else if (!SkipScalar()) {
                return false;
            }
            if (depth == 0) return true;
        }
    }

    // An object's members, each handed to `member` with its key, the scanner at its value;
    // `member` reads or passes over the value.
    template <typename Member> bool Members(const Member& member) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string_view key;
            if (!Key(key) || !member(key)) return false;
        } while (Take(','));
        return Take('}');
    }

    // A text value into `value`; anything else is one a full parse reads differently.
    bool StringInto(std::string& value) { return Next() == '"' && String(value); }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// The last step's name, as the full parse finds it in the last element of the steps.
bool ReadSteps(LineScanner& line, std::string& lastStep) {
    if (!line.Take('[')) return false;
    if (line.Take(']')) return true;
    do {
        lastStep.clear();
        const bool read = line.Next() == '{' ? line.Members([&](std::string_view key) {
            return key == "step" ? line.StringInto(lastStep) : line.SkipValue();
        })
                                             : line.SkipValue();
        if (!read) return false;
    } while (line.Take(','));
    return line.Take(']');
}

} // namespace

bool DigestLine(std::string_view text, RecordDigest& d) {
    d = RecordDigest{};
    LineScanner line(text);
    bool hasRunId = false;
    const bool read = line.Members([&](std::string_view key) {
        if (key == "runId") hasRunId = true;
        if (key == "start") return line.StringInto(d.start);
        if (key == "station") return line.StringInto(d.station);
        if (key == "outcome") return line.StringInto(d.outcome);
        if (key == "cardId") return line.StringInto(d.cardId);
        if (key == "reader") {
            d.readerSerial.clear();
            if (line.Next() != '{') return line.SkipValue();
            return line.Members([&](std::string_view field) {
                return field == "serialNumber" ? line.StringInto(d.readerSerial) : line.SkipValue();
            });
        }
        if (key == "steps") {
            d.failedStep.clear();
            return line.Next() == '[' ? ReadSteps(line, d.failedStep) : line.SkipValue();
        }
        return line.SkipValue();
    });
    return read && hasRunId && line.At() == text.size();
}

} // namespace records
