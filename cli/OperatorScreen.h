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
    std::string tally;  // its counts
    std::string prompt; // what to do at it now ("place a card"), or what it waits for
};

struct ScreenState {
    std::string title;   // "KAMPLO-IC station line-2, COM3"
    std::string verdict; // "PASS", "FAIL", "INTERRUPTED"; empty: no run yet
    std::string card;    // the last run's card ID
    std::string reason;  // why it failed, with what was found
    std::string told;    // what the plan tells the operator to do with the card: "to do: ..."
    std::string tally;   // the counts, as the status line gives them
    std::string prompt;  // what the operator is to do now
    std::vector<std::string> notices; // the last few things said (a reader gone, back)
    std::vector<std::string> runs;    // the last run lines, newest last
    // Several readers: a panel each, in their order, in place of the one verdict; the tally
    // is then all of theirs.
    std::vector<ReaderPanel> readers;
};

// The screen for a terminal of `columns` by `rows`, from its top left corner, each line
// cleared to its end; big letters where they fit (50 columns, 16 rows), else the verdict as a
// word. Without colour the letters are drawn with '#'. Several readers' panels stand side by
// side and in rows, as many to a row as fit; their letters as large as there is room for.
std::string ScreenText(const ScreenState& state, int columns, int rows, bool colour);

// Into the alternate screen, the cursor hidden; and back, as the terminal was.
const char* EnterScreen();
const char* LeaveScreen();

} // namespace cli
