#include "LineDigest.h"

#include <cstring>

namespace records {
namespace {

// A cursor over one line in the shape the journal's writer gives it: no white space, the
// run ID first, the steps last. Anything else makes it give up.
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

    // Any value but an object or an array.
    bool SkipFlatValue() {
        if (Next() == '"') {
            std::string_view raw;
            bool escaped = false;
            return RawString(raw, escaped);
        }
        return Next() != '{' && Next() != '[' && SkipScalar();
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// The reader's object: its serial number, among flat fields.
bool ReadReader(LineScanner& line, std::string& serial) {
    if (!line.Take('{')) return false;
    if (line.Take('}')) return true;
    do {
        std::string_view key;
        if (!line.Key(key)) return false;
        if (!(key == "serialNumber" ? line.Next() == '"' && line.String(serial)
                                    : line.SkipFlatValue()))
            return false;
    } while (line.Take(','));
    return line.Take('}');
}

// The last step's name: the last step object opens with it. Inside a text a quote is always
// escaped, so `{"step":"` found from the end is where that object starts.
bool ReadLastStep(std::string_view text, size_t stepsAt, std::string& step) {
    constexpr std::string_view opening = R"({"step":")";
    if (text.size() < 2 || text.substr(text.size() - 2) != "]}") return false;
    for (size_t at = text.size() - 2; at-- > stepsAt;) {
        if (text[at] != '{' || text.compare(at, opening.size(), opening) != 0) continue;
        LineScanner last(text.substr(at + opening.size() - 1));
        return last.String(step);
    }
    return text.compare(stepsAt, 2, "[]") == 0; // no steps at all
}

} // namespace

bool DigestLine(std::string_view text, RecordDigest& d) {
    d = RecordDigest{};
    LineScanner line(text);
    if (!line.Take('{')) return false;
    bool first = true;
    do {
        std::string_view key;
        if (!line.Key(key) || (first && key != "runId")) return false;
        first = false;
        if (key == "steps")
            return line.Next() == '[' && ReadLastStep(text, line.At(), d.failedStep);
        std::string* wanted = key == "start"     ? &d.start
                              : key == "station" ? &d.station
                              : key == "outcome" ? &d.outcome
                              : key == "cardId"  ? &d.cardId
                                                 : nullptr;
        const bool read = wanted != nullptr ? line.Next() == '"' && line.String(*wanted)
                          : key == "reader" ? ReadReader(line, d.readerSerial)
                                            : line.SkipFlatValue();
        if (!read) return false;
    } while (line.Take(','));
    return line.Take('}') && line.At() == text.size();
}

} // namespace records
