#include "TestSequence.h"

#include "FailureText.h"

#include "link/ReaderLink.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace ops {

std::string Complement(const std::string& hex) {
    const char* digits = "0123456789ABCDEF";
    std::string out = hex;
    for (char& c : out) {
        const char* at = std::char_traits<char>::find(digits, 16, c);
        if (at) c = digits[15 - (at - digits)];
    }
    return out;
}

namespace {

bool IsHexadecimal(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "block 20", "blocks 20 to 21" when the fields are hexadecimal numbers, else "blocks 20 +01".
std::string BlockSpan(const std::string& first, const std::string& further) {
    if (!IsHexadecimal(first) || !IsHexadecimal(further)) return "blocks " + first + " +" + further;
    const unsigned long from = std::strtoul(first.c_str(), nullptr, 16);
    const unsigned long to = from + std::strtoul(further.c_str(), nullptr, 16);
    if (to == from) return "block " + first;
    char last[16];
    std::snprintf(last, sizeof last, "%02lX", to);
    return "blocks " + first + " to " + last;
}

// The span of `count` blocks from `first`, named as BlockSpan names it.
std::string SpanOfBlocks(const std::string& first, int count) {
    char further[16];
    std::snprintf(further, sizeof further, "%02X", count - 1);
    return BlockSpan(first, further);
}

// Copies why a step failed (its verdict and what explains it) into another outcome.
void TakeFailure(Outcome& to, const Outcome& step) {
    to.verdict = step.verdict;
    to.readerStatus = step.readerStatus;
    to.openError = step.openError;
    to.refusal = step.refusal;
    to.refusedCardId = step.refusedCardId;
    to.requestLength = step.requestLength;
    to.replyFault = step.replyFault;
    to.replyLength = step.replyLength;
    to.expectedLength = step.expectedLength;
    to.request = step.request;
    to.otherCommand = step.otherCommand;
}

// Copies what a step took into the test's outcome, and why it failed when it did.
void Take(Outcome& t, const Outcome& step) {
    if (!step.serialNumber.empty()) t.serialNumber = step.serialNumber;
    if (step.hasVersion) {
        t.version = step.version;
        t.hasVersion = true;
    }
    if (!step.cardId.empty()) t.cardId = step.cardId;
    if (step.verdict != Verdict::Ok) TakeFailure(t, step);
}

} // namespace

TestOutcome TestBlocks(ReaderLink::Link& readerLink, const Target& target, const std::string& first,
                       const std::string& further, const LineSink& log, const LineSink& keep) {
    TestOutcome t;
    std::string range = BlockSpan(first, further);
    auto fail = [&](const std::string& why) -> TestOutcome& {
        t.failure = why;
        log("FAIL: " + range + ": " + why);
        return t;
    };
    // Before the first write a stop is no fault of the reader's, and the card is untouched.
    const std::string untouched = " before anything was written; the card was not changed";
    auto stopped = [&](Verdict v) -> TestOutcome& {
        t.verdict = v;
        return fail(std::string(v == Verdict::Cancelled ? "stopped by the operator"
                                                        : "stopped at the run's time limit") +
                    untouched);
    };
    auto isStop = [](const Outcome& step) {
        return step.verdict == Verdict::Cancelled || step.verdict == Verdict::TimedOut;
    };

    const Outcome link = Link(readerLink, target, log);
    Take(t, link);
    if (link.verdict != Verdict::Ok) {
        ReportLinkFailure(link, log);
        return isStop(link) ? stopped(link.verdict) : fail("no link");
    }
    const Outcome card = Card(readerLink, target, log);
    Take(t, card);
    if (isStop(card)) return stopped(card.verdict);
    if (card.verdict != Verdict::Ok) return fail("no card");
    const std::string& id = card.cardId;

    const Outcome read = Read(readerLink, target, id, first, further, log);
    Take(t, read);
    if (isStop(read)) return stopped(read.verdict);
    if (read.verdict != Verdict::Ok) return fail("read");
    t.blocksAsked = read.blocksAsked;
    t.blocksSent = read.blocksSent;
    // The reader says how many blocks its block number stands for: the test writes over the
    // blocks it sent and puts exactly those back, with the same block number; never over more
    // than were asked for (blocks the user did not name, or blocks that are none).
    const size_t usedDigits = static_cast<size_t>(std::min(read.blocksSent, read.blocksAsked)) *
                              ReaderLink::BlockDataDigits;
    const auto used = [usedDigits](const std::string& data) {
        return usedDigits > 0 && data.size() > usedDigits ? data.substr(0, usedDigits) : data;
    };
    t.original = used(read.blockData);
    if (read.blocksSent > 0 && read.blocksSent < read.blocksAsked)
        range = SpanOfBlocks(first, read.blocksSent);
    if (!IsHexadecimal(t.original)) {
        t.verdict = Verdict::NothingTested;
        return fail("nothing was tested: the blocks read hold no hexadecimal data (\"" +
                    t.original + "\")");
    }
    t.pattern = Complement(t.original);
    const std::string originalLine =
        "Original data of " + range + ": " + t.original + " (put back at the end)";
    log(originalLine);
    if (keep) keep(originalLine);
    if (target.control.CancelRequested() || target.control.DeadlinePassed(readerLink))
        return stopped(target.control.CancelRequested() ? Verdict::Cancelled : Verdict::TimedOut);

    // From the first write on, the original goes back whatever happens, a stop included.
    Target unstoppable = target;
    unstoppable.control = target.control.Unstoppable();
    std::string failure;
    Outcome check; // how the pattern's write and read-back went
    const Outcome write = Write(readerLink, unstoppable, id, first, further, t.pattern, log);
    Take(check, write);
    if (write.verdict != Verdict::Ok) {
        failure = "write";
    } else if (target.control.CancelRequested()) {
        // A stop during the pattern's write: its read-back is no part of putting the card
        // back, so it is left out and the restore goes first.
    } else {
        const Outcome back = Read(readerLink, unstoppable, id, first, further, log);
        Take(check, back);
        if (back.verdict != Verdict::Ok)
            failure = "read back";
        else if (used(back.blockData) != t.pattern) {
            check.verdict = Verdict::Mismatch;
            failure = "read back " + used(back.blockData) + ", wrote " + t.pattern;
        }
    }

    const Outcome restoreWrite =
        Write(readerLink, unstoppable, id, first, further, t.original, log);
    // Read back even when the restore's answer was lost: the reader may have stored it.
    const Outcome restoreRead = Read(readerLink, unstoppable, id, first, further, log);
    const bool readBack = restoreRead.verdict == Verdict::Ok;
    const std::string restoredData = used(restoreRead.blockData);
    const bool restored = readBack && restoredData == t.original;
    t.cardChanged = !restored;

    const std::string& span = range;
    const bool oneBlock = span.compare(0, 6, "block ") == 0;
    std::string state;
    if (restored)
        state = "original data restored and verified";
    else if (readBack)
        state = "NOT restored: " + span + (oneBlock ? " holds " : " hold ") + restoredData +
                (oneBlock ? ", it held " : ", they held ") + t.original;
    else
        state = "NOT restored: " + span + " could not be read back (" +
                (oneBlock ? "it may hold" : "they may hold") + " the pattern " + t.pattern + "), " +
                (oneBlock ? "it held " : "they held ") + t.original;

    // A stop that came once the pattern was on its way ends the test as stopped, not as
    // passed: the card holds its data again, and the last line says so.
    if (failure.empty() && restored && restoreWrite.verdict == Verdict::Ok &&
        target.control.CancelRequested()) {
        t.verdict = Verdict::Cancelled;
        fail("stopped by the operator after the pattern was written");
        t.cardState = state;
        log(state);
        return t;
    }
    if (failure.empty() && restored && restoreWrite.verdict == Verdict::Ok) {
        t.verdict = Verdict::Ok;
        log("PASS: " + range + ": written, read back and restored");
        return t;
    }
    if (failure.empty() && restored) {
        // The card holds its data again, but the reader did not say it took the restore: a
        // reader that answers so can't be trusted to have done the rest either.
        TakeFailure(t, restoreWrite);
        fail("restored and verified, but the reader's answer to the restore was " +
             (restoreWrite.verdict == Verdict::ReaderStatus
                  ? "status " + restoreWrite.readerStatus
                  : FailureText(target.address, restoreWrite)));
        t.cardState = state;
        log(state);
        return t;
    }
    if (failure.empty()) {
        // The pattern went through, but the original did not come back.
        Take(t, restoreWrite.verdict == Verdict::Ok ? restoreRead : restoreWrite);
        if (readBack) t.verdict = Verdict::Mismatch;
        failure = "original data not restored";
    } else {
        TakeFailure(t, check);
    }
    fail(failure);
    t.cardState = state;
    log(state);
    return t;
}

TestOutcome TestBlocks(const Target& target, const std::string& firstBlock,
                       const std::string& blockNumber, const LineSink& log, const LineSink& keep) {
    return TestBlocks(ReaderLink::ProgramLink(), target, firstBlock, blockNumber, log, keep);
}

} // namespace ops
