#include "LineDigest.h"
#include "RunId.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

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
                return escaped || !PlainBytes(raw) ? ValidText(raw) : true;
            }
            from = end + 1; // an escaped quote
        }
    }

    // Printable ASCII only: a text the full reading takes as it is.
    static bool PlainBytes(std::string_view raw) {
        for (const char c : raw)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    }

    // A text with escapes, control bytes or bytes beyond ASCII, judged by the same reader as the
    // full reading (which refuses a control byte, a bad escape and what is not UTF-8).
    static bool ValidText(std::string_view raw) {
        std::string quoted;
        quoted.reserve(raw.size() + 2);
        quoted.append(1, '"').append(raw).append(1, '"');
        return nlohmann::json::accept(quoted);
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

    // A text value as it stands in the line, or, when it holds escapes, decoded into `decoded`:
    // `view` is the text either way, and no copy is made of one without escapes.
    bool TextView(std::string_view& view, std::string& decoded) {
        if (Next() != '"') return false;
        const size_t start = at_;
        bool escaped = false;
        if (!RawString(view, escaped)) return false;
        if (!escaped) return true;
        at_ = start;
        if (!String(decoded)) return false;
        view = decoded;
        return true;
    }

    // A key, which this program's keys never escape.
    bool Key(std::string_view& key) {
        bool escaped = false;
        return RawString(key, escaped) && !escaped && Take(':');
    }

    // A number, true, false or null, up to the next separator, as JSON writes them.
    bool SkipScalar() {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']')
            ++at_;
        const std::string_view scalar = text_.substr(start, at_ - start);
        return scalar == "true" || scalar == "false" || scalar == "null" || IsNumber(scalar, false);
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; with `whole`, the integer part alone, of no
    // more digits than a 64-bit number holds.
    static bool IsNumber(std::string_view n, bool whole) {
        size_t i = 0;
        const auto digits = [&] {
            const size_t from = i;
            while (i < n.size() && n[i] >= '0' && n[i] <= '9')
                ++i;
            return i - from;
        };
        if (i < n.size() && n[i] == '-') ++i;
        const size_t integer = i;
        const size_t count = digits();
        if (count == 0 || (n[integer] == '0' && count > 1)) return false;
        if (whole) return i == n.size() && count <= 18;
        if (i < n.size() && n[i] == '.') {
            ++i;
            if (digits() == 0) return false;
        }
        bool exponent = false;
        if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
            exponent = true;
            ++i;
            if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
            if (digits() == 0) return false;
        }
        if (i != n.size()) return false;
        // A number too large for a double (1E400, four hundred digits) is no number to the full
        // reading.
        return (!exponent && n.size() <= 18) ||
               std::isfinite(std::strtod(std::string(n).c_str(), nullptr));
    }

    // Any value, objects and arrays with all they hold, in JSON's grammar (a key and ':' before
    // each member's value, ',' between them); texts are passed over whole, so a bracket in a
    // text never counts. The open containers are kept on a stack of their own: however deep a
    // line nests, this never recurses.
    bool SkipValue() {
        std::vector<char> open; // the closing bracket of each container open now
        const auto key = [this] {
            std::string_view raw;
            bool escaped = false;
            return RawString(raw, escaped) && Take(':');
        };
        for (;;) {
            // A value.
            const char c = Next();
            if (c == '{' || c == '[') {
                ++at_;
                const char close = c == '{' ? '}' : ']';
                if (!Take(close)) {
                    open.push_back(close);
                    if (close == '}' && !key()) return false;
                    continue;
                }
            } else if (c == '"') {
                std::string_view raw;
                bool escaped = false;
                if (!RawString(raw, escaped)) return false;
            } else if (!SkipScalar()) {
                return false;
            }
            // After a value: the containers it ends, then the next member or element.
            for (;;) {
                if (open.empty()) return true;
                if (Take(',')) {
                    if (open.back() == '}' && !key()) return false;
                    break;
                }
                if (!Take(open.back())) return false;
                open.pop_back();
            }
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

    // A value of the kind a run record's field takes (null for an absent one), passed over.
    bool SkipValueOf(RunField::Kind kind) {
        const char c = Next();
        if (c == 'n') {
            const size_t start = at_;
            return SkipScalar() && text_.substr(start, at_ - start) == "null";
        }
        switch (kind) {
        case RunField::Kind::Text:
            return c == '"' && SkipValue();
        case RunField::Kind::Boolean:
            return (c == 't' || c == 'f') && SkipScalar();
        case RunField::Kind::List:
            return c == '[' && SkipValue();
        case RunField::Kind::Integer: {
            const size_t start = at_;
            return SkipScalar() && IsNumber(text_.substr(start, at_ - start), true);
        }
        }
        return false;
    }

    // An integer value as the full reading takes one: null leaves `value` as it is.
    template <typename Number> bool IntegerInto(Number& value) {
        const size_t start = at_;
        if (!SkipValueOf(RunField::Kind::Integer)) return false;
        // The digits end the view, not a NUL: read within it.
        const std::string_view digits = text_.substr(start, at_ - start);
        long long number = 0;
        if (digits != "null" &&
            std::from_chars(digits.data(), digits.data() + digits.size(), number).ec == std::errc())
            value = static_cast<Number>(number);
        return true;
    }
    // A bound that may be absent: any JSON number, whole (as records before bounds took
    // fractions hold them) or with a fraction and an exponent.
    bool OptionalInto(std::optional<double>& value) {
        if (Next() == 'n') return SkipValueOf(RunField::Kind::Integer);
        const size_t start = at_;
        if (!SkipScalar()) return false;
        const std::string_view digits = text_.substr(start, at_ - start);
        double number = 0;
        const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (read.ec != std::errc() || read.ptr != digits.data() + digits.size()) return false;
        value = number;
        return true;
    }
    // A text value, or null (which leaves `value` empty).
    bool TextOrNullInto(std::string& value) {
        value.clear();
        return Next() == 'n' ? SkipValueOf(RunField::Kind::Text) : StringInto(value);
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// A list of texts (a step's lines and notes), or null.
bool SkipTexts(LineScanner& line) {
    if (line.Next() == 'n') return line.SkipValueOf(RunField::Kind::Text);
    if (!line.Take('[')) return false;
    if (line.Take(']')) return true;
    do {
        if (line.Next() != '"' || !line.SkipValueOf(RunField::Kind::Text)) return false;
    } while (line.Take(','));
    return line.Take(']');
}

// A step's tries: outcome words this program knows, as the full reading asks.
bool SkipOutcomeWords(LineScanner& line) {
    if (line.Next() == 'n') return line.SkipValueOf(RunField::Kind::Text);
    if (!line.Take('[')) return false;
    if (line.Take(']')) return true;
    std::string word;
    Outcome outcome = Outcome::Ok;
    do {
        if (line.Next() != '"' || !line.StringInto(word) || !OutcomeOfWord(word, outcome))
            return false;
    } while (line.Take(','));
    return line.Take(']');
}

// The step table's row of a key the full reading reads, in the step's object or inside its
// fields; null for one it passes over.
const StepField* StepFieldOf(std::string_view key, bool inFields) {
    for (const StepField& f : StepFields())
        if (f.read && f.inFields == inFields && key == f.key) return &f;
    return nullptr;
}

// A step's fields: a card's wait in milliseconds as digits (into `waitedMs`), the others texts.
bool SkipStepFields(LineScanner& line, long& waitedMs) {
    if (line.Next() == 'n') return line.SkipValueOf(RunField::Kind::Text);
    if (line.Next() != '{') return false;
    return line.Members([&](std::string_view key) {
        if (key == StepKey::CardWait) {
            std::string ms;
            if (line.Next() != '"') return line.IntegerInto(waitedMs);
            if (!line.StringInto(ms) || ms.empty() || ms.size() > 18 ||
                ms.find_first_not_of("0123456789") != std::string::npos)
                return false;
            waitedMs = std::strtol(ms.c_str(), nullptr, 10);
            return true;
        }
        if (const StepField* f = StepFieldOf(key, true)) return line.SkipValueOf(f->kind);
        return line.SkipValue();
    });
}

// The last step's name, as the full reading finds it in the last element of the steps, each of
// which must be a step's object whose fields are of their kinds and whose outcome this program
// knows; anything else is left to the full reading. How many there are into `count`, each
// step's time into `times` when given.
bool ReadSteps(LineScanner& line, std::string& lastStep, long long& count,
               std::vector<StepTime>* times, std::map<Outcome, std::string>& firstBy) {
    count = 0;
    if (!line.Take('[')) return false;
    if (line.Take(']')) return true;
    do {
        ++count;
        lastStep.clear();
        std::string word;
        Outcome outcome = Outcome::Ok;
        long waitedMs = 0, deviceWaitMs = 0;
        long long elapsedUs = 0;
        const bool read = line.Next() == '{' && line.Members([&](std::string_view key) {
            if (key == StepKey::Step) return line.StringInto(lastStep);
            if (key == StepKey::Outcome)
                return line.StringInto(word) && OutcomeOfWord(word, outcome);
            // The times are read only for those who take them.
            if (times && key == StepKey::ElapsedUs) return line.IntegerInto(elapsedUs);
            if (times && key == StepKey::DeviceWaitMs) return line.IntegerInto(deviceWaitMs);
            if (key == StepKey::Fields) return SkipStepFields(line, waitedMs);
            if (key == StepKey::Tries) return SkipOutcomeWords(line);
            const StepField* f = StepFieldOf(key, false);
            if (!f) return line.SkipValue();
            return f->kind == RunField::Kind::List ? SkipTexts(line) : line.SkipValueOf(f->kind);
        });
        if (!read) return false;
        firstBy.try_emplace(outcome, lastStep);
        if (times) times->push_back({lastStep, elapsedUs, waitedMs + deviceWaitMs});
    } while (line.Take(','));
    return line.Take(']');
}

// The plan's object (or null), its texts as the full reading takes them, its name and revision
// kept.
bool ReadPlan(LineScanner& line, std::string& name, std::string& revision) {
    name.clear();
    revision.clear();
    if (line.Next() == 'n') return line.SkipValueOf(RunField::Kind::Text);
    if (line.Next() != '{') return false;
    const auto text = [&line](std::string& value) {
        return line.Next() == 'n' ? line.SkipValueOf(RunField::Kind::Text) : line.StringInto(value);
    };
    return line.Members([&](std::string_view key) {
        if (key == "name") return text(name);
        if (key == "revision") return text(revision);
        if (key == "sha256") return line.SkipValueOf(RunField::Kind::Text);
        return line.SkipValue();
    });
}

// The measurements (or null): objects, each with a name and a verdict, its other members of
// their kinds; the names kept, the first that failed and what it told the operator, and the
// whole measurements into `whole` when given.
bool ReadMeasurements(LineScanner& line, std::vector<std::string>& names, std::string& firstFailed,
                      std::string& told, std::vector<Measurement>* whole) {
    names.clear();
    firstFailed.clear();
    told.clear();
    if (whole) whole->clear();
    bool failed = false;
    if (line.Next() == 'n') return line.SkipValueOf(RunField::Kind::Text);
    if (!line.Take('[')) return false;
    if (line.Take(']')) return true;
    const std::vector<MeasurementField>& fields = MeasurementFields();
    do {
        Measurement m;
        // Which required members were given, each of its kind and not null.
        std::vector<bool> given(fields.size(), false);
        const bool read = line.Next() == '{' && line.Members([&](std::string_view key) {
            for (size_t i = 0; i < fields.size(); ++i) {
                const MeasurementField& f = fields[i];
                if (key != f.key) continue;
                const bool required = f.presence == RunField::Presence::Required;
                if (f.flag) {
                    given[i] = line.Next() == 't' || line.Next() == 'f';
                    m.*f.flag = line.Next() == 't';
                    return given[i] && line.SkipValueOf(RunField::Kind::Boolean);
                }
                if (f.bound) return line.OptionalInto(m.*f.bound);
                if (!required) return line.TextOrNullInto(m.*f.text);
                if (line.Next() == 'n') return line.SkipValueOf(RunField::Kind::Text);
                given[i] = line.StringInto(m.*f.text);
                return bool(given[i]);
            }
            return line.SkipValue();
        });
        if (!read) return false;
        for (size_t i = 0; i < fields.size(); ++i) {
            const MeasurementField& f = fields[i];
            if (f.presence != RunField::Presence::Required) continue;
            if (!given[i] || (f.text && (m.*f.text).empty())) return false;
        }
        names.push_back(m.name);
        if (!m.pass && !failed) {
            failed = true;
            firstFailed = m.name;
            told = m.operatorMessage;
        }
        if (whole) whole->push_back(std::move(m));
    } while (line.Take(','));
    return line.Take(']');
}

// What the operator entered (or null): an object of texts, each with a name, in their order.
bool ReadEntered(LineScanner& line, std::vector<std::pair<std::string, std::string>>& entered) {
    entered.clear();
    if (line.Next() == 'n') return line.SkipValueOf(RunField::Kind::Text);
    if (line.Next() != '{') return false;
    return line.Members([&](std::string_view name) {
        std::string value;
        if (name.empty() || !line.StringInto(value)) return false;
        // A name given twice keeps its first place and its last value, as the full reading does.
        for (auto& [known, was] : entered)
            if (known == name) {
                was = std::move(value);
                return true;
            }
        entered.emplace_back(std::string(name), std::move(value));
        return true;
    });
}

// The kind of a run record's top-level field, by its key; false for a key that is no field.
bool KindOfField(std::string_view key, RunField::Kind& kind) {
    for (const RunField& f : RunFields())
        if (f.key && f.read && key == f.key) {
            kind = f.kind;
            return true;
        }
    return false;
}

// The required fields' keys, in RequiredFields' order, as the scanner's keys compare.
const std::vector<std::string_view>& RequiredKeys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> all;
        for (const RunField* f : RequiredFields())
            all.emplace_back(f->key);
        return all;
    }();
    return keys;
}

// Which required fields a line has, each with a value other than null, as the full reading
// asks; the last of a key given twice stands, as it does for the full reading.
class RequiredSeen {
public:
    void Member(std::string_view key, bool null) {
        const std::vector<std::string_view>& keys = RequiredKeys();
        for (size_t i = 0; i < keys.size(); ++i)
            if (key == keys[i]) {
                seen_ = null ? seen_ & ~(uint64_t{1} << i) : seen_ | uint64_t{1} << i;
                return;
            }
    }
    bool All() const { return seen_ == (uint64_t{1} << RequiredKeys().size()) - 1; }

private:
    uint64_t seen_ = 0;
};

// The values of the fields that keep a rule, as this reading finds them, for the rules the full
// reading asks too.
struct RuledValues {
    std::string_view end;
    std::string endDecoded; // an end with escapes, decoded
    long long exitStatus = 0, steps = 0;

    // The value of the field named `key`, taken from the digest where it keeps one; false for a
    // field whose value this reading does not take, which leaves the line to the full reading.
    bool Of(std::string_view key, const RecordDigest& d, RunField::Value& value) const {
        value = RunField::Value{};
        value.outcome = d.outcome;
        if (key == "runId")
            value.text = d.runId;
        else if (key == "start")
            value.text = d.start;
        else if (key == "end")
            value.text = end;
        else if (key == "exitStatus")
            value.number = exitStatus;
        else if (key == "steps")
            value.number = steps;
        else
            return false;
        return true;
    }
};

} // namespace

bool DigestLine(std::string_view text, RecordDigest& d, RunFigures* figures) {
    d = RecordDigest{};
    if (figures) *figures = RunFigures{};
    LineScanner line(text);
    bool hasRunId = false;
    RequiredSeen required;
    RuledValues ruled;
    RunField::Kind kind = RunField::Kind::Text;
    std::string word;
    std::map<Outcome, std::string> firstBy; // each outcome's first step
    std::string firstFailed;                // the first limit that failed
    const bool read = line.Members([&](std::string_view key) {
        required.Member(key, line.Next() == 'n');
        if (key == "runId") {
            hasRunId = line.StringInto(d.runId) && !d.runId.empty();
            TakeRunIdCase(d.runId);
            return hasRunId;
        }
        if (key == "start") return line.StringInto(d.start);
        // Null leaves the others as they were: the line lacks the field, which `required` says.
        if (key == "end")
            return line.Next() == 'n' ? line.SkipValueOf(RunField::Kind::Text)
                                      : line.TextView(ruled.end, ruled.endDecoded);
        if (key == "exitStatus") return line.IntegerInto(ruled.exitStatus);
        if (key == "station") return line.StringInto(d.station);
        if (key == "outcome") return line.StringInto(word) && OutcomeOfWord(word, d.outcome);
        if (key == "cardId") return line.StringInto(d.cardId);
        if (key == "operator") return line.StringInto(d.operatorName);
        if (key == "reader") {
            d.readerSerial.clear();
            if (line.Next() == 'n') return line.SkipValueOf(RunField::Kind::Text); // null
            if (line.Next() != '{') return false;
            return line.Members([&](std::string_view field) {
                if (field == "serialNumber") return line.StringInto(d.readerSerial);
                if (field == "version") return line.SkipValueOf(RunField::Kind::Text);
                return line.SkipValue();
            });
        }
        if (key == "steps") {
            d.lastStep.clear();
            firstBy.clear();
            if (figures) figures->steps.clear();
            return ReadSteps(line, d.lastStep, ruled.steps, figures ? &figures->steps : nullptr,
                             firstBy);
        }
        if (key == "plan") return ReadPlan(line, d.plan, d.planRevision);
        if (key == "entered") return ReadEntered(line, d.entered);
        if (key == "measurements")
            return ReadMeasurements(line, d.limits, firstFailed, d.operatorTold,
                                    figures ? &figures->measurements : nullptr);
        // Any other field of a record must be of its kind, as the full reading asks.
        if (KindOfField(key, kind)) return line.SkipValueOf(kind);
        return line.SkipValue();
    });
    if (!read || !hasRunId || !required.All() || line.At() != text.size()) return false;
    // A run that went on past a failed step ended by it, as the full reading says.
    if (d.outcome != Outcome::Ok && firstBy.count(d.outcome)) d.lastStep = firstBy[d.outcome];
    // Whatever the order of the fields, as RunRecord::FailedLimit says it.
    if (d.outcome == Outcome::OutOfLimits) d.failedLimit = firstFailed;
    // Each value as this program writes it, by the rules the full reading asks.
    RunField::Value value;
    for (const RunField* f : RuledFields())
        if (!ruled.Of(f->key, d, value) || !f->holds(value, nullptr)) return false;
    return true;
}

} // namespace records
