// The tool's exit statuses, one for each way a check can end; a station's is the most severe
// any of its runs had.
#pragma once

namespace station {

enum ExitStatus {
    ExitOk = 0,
    ExitOther = 1,        // the port map could not be changed, and the like
    ExitUsage = 2,        // bad command line
    ExitPortNotOpen = 3,  // the port could not be opened
    ExitNoReply = 4,      // the reader did not answer, or not validly
    ExitNoCard = 5,       // no card at the reader
    ExitReaderStatus = 6, // the reader answered with a status other than "00"
    ExitMismatch = 7,     // test: what was read back is not what was written
    ExitCardChanged = 8,  // test: the original data could not be put back and verified
    ExitOutputLost = 9,   // output (standard output, --log) could not be written
    ExitRecordLost = 10,  // --record: a run's record could not be kept in the journal
    ExitOutOfLimits = 11, // every step answered, but a limit of the plan failed
    ExitRecordsHeld = 12, // records --send: a rule of the plant database (a constraint) keeps
                          // records out, or it refuses a value of theirs; they stay in the
                          // journal
    ExitInterrupted = 130 // stopped by a signal (Ctrl+C, SIGTERM, SIGHUP); a closed output pipe
                          // ends with 141, as shells expect
};

// The more severe of two runs' statuses: a card left changed above every other, then the
// higher number.
inline int MostSevere(int a, int b) {
    return a == ExitCardChanged || b == ExitCardChanged ? ExitCardChanged : (a > b ? a : b);
}

} // namespace station
