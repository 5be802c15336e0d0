// The tool's test of a range of blocks: link, card, read the original data, write its
// complement, read it back, then put the original back and read again to verify. The original
// is reported as soon as it is read; once a pattern write has been attempted (whatever its
// answer: the reader may have stored it), the restore is always attempted and verified, even
// after a stop was asked for or the deadline passed, and the last line says what the card holds
// now. A stop asked for once the pattern is on its way leaves out what only checks the pattern
// (its read-back) and ends the test as stopped, never as passed.
#pragma once

#include "ReaderOperations.h"

#include <string>

namespace ops {

struct TestOutcome : Outcome {
    std::string original, pattern;
    std::string failure;      // empty when the test passed: what went wrong, as the log says it
    bool cardChanged = false; // the card may hold other data than before the test
    std::string cardState;    // the last line: what the card holds now, when a write was tried
};

// `keep` gets, besides `log`, the lines that must reach the user whatever else is shown: the
// original data, as soon as it is read and before anything is written.
// On the reader's link it is given, or on the program's one.
TestOutcome TestBlocks(ReaderLink::Link& link, const Target& target, const std::string& firstBlock,
                       const std::string& blockNumber, const LineSink& log,
                       const LineSink& keep = {});
TestOutcome TestBlocks(const Target& target, const std::string& firstBlock,
                       const std::string& blockNumber, const LineSink& log,
                       const LineSink& keep = {});

// Every hexadecimal digit turned to its complement: a pattern that differs in every bit.
std::string Complement(const std::string& hex);

} // namespace ops
