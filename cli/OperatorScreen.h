// --screen: the whole terminal as an operator's display, read from two metres: the last verdict
// in large coloured letters, the card and the reason under it, the tally, what to do now, any
// notice (a reader gone), and the last runs' lines at the bottom. Drawn with the terminal's own
// sequences (VT100: the alternate screen, colours), so a Linux terminal and a Windows console
// with virtual-terminal processing show it alike.
#pragma once

#include <string>
#include <vector>

namespace cli {

// A reader's part of the screen when several run side by side.
struct ReaderPanel {
    std::string name;    // "COM3"
    std::string verdict; // its last run's, as below; empty: none yet
    std::string card, reason;
    std::string told;   // what the plan tells the operator to do with the card: "to do: ..."
    std::string tally;  // its counts
    std::string prompt; // what to do at it now ("place a card"), or what it waits for
    // What the reader is in now when that is not its verdict's moment, shown large in its
    // place in a colour of no verdict: "GONE" (its device), "REMOVE" (the card tested is still
    // there), "READY" (a card is waited for since the device came back); empty: the verdict is
    // current. `last`: the verdict then, as a thing past ("last: PASS at 10:41:07").
    std::string state, last;
};

struct ScreenState {
    std::string title;       // "KAMPLO-IC station line-2, COM3"
    std::string verdict;     // "PASS", "FAIL", "INTERRUPTED"; empty: no run yet
    std::string card;        // the last run's card ID
    std::string reason;      // why it failed, with what was found
    std::string told;        // what the plan tells the operator: "to do: ..."
    std::string tally;       // the counts, as the status line gives them
    std::string prompt;      // what the operator is to do now
    std::string state, last; // as a reader's panel's, for the one reader
    // A plan's prompt asks the operator now: its question, the prompt's name (shown large in
    // its place where the question is too wide) and the rule its answer must meet. The
    // question stands in the verdict's place, as large; empty: none is asked.
    std::string question, questionName, rule;
    std::vector<std::string> notices; // the last few things said (a reader gone, back)
    std::vector<std::string> runs;    // the last run lines, newest last
    // Several readers: a panel each, in their order, in place of the one verdict; the tally
    // is then all of theirs.
    std::vector<ReaderPanel> readers;
};

// The screen for a terminal of `columns` by `rows`, from its top left corner, each line
// cleared to its end; a question asked stands alone under the title, in large letters; big letters
// where they fit (50 columns, 16 rows; cells of one column for a word too wide for two), else the
// verdict (or the state) as a word. Without colour the letters are drawn with '#'. Several readers'
// panels stand side by side and in rows, as many to a row as fit; their letters as large as there
// is room for; where large letters fit no panels side by side, the panels stand one under another,
// a band each with its letters at the left; else the verdicts are words, kept apart.
std::string ScreenText(const ScreenState& state, int columns, int rows, bool colour);

// Into the alternate screen, the cursor hidden; and back, as the terminal was.
const char* EnterScreen();
const char* LeaveScreen();

} // namespace cli
