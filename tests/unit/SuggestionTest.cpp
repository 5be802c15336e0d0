// A misspelt word is answered with the word meant, and only when one word is plainly meant.
#include "cli/Suggestion.h"
#include "cli/OptionTable.h"

#include <gtest/gtest.h>

namespace {

TEST(Suggestion, ASlipOfTheKeyboardNamesTheWordMeantAndNothingElseNamesOne) {
    const std::vector<std::string> options = cli::OptionNames();
    const std::vector<std::string> words = cli::StepAndCommandWords();
    const struct {
        const char* typed;
        const std::vector<std::string>& known;
        const char* meant; // "" for none
    } cases[] = {
        {"--opertor", options, "--operator"}, // a letter dropped
        {"--recrod", options, "--record"},    // two letters swapped
        {"--stations", options, "--station"}, // a letter added
        {"--timeuot", options, "--timeout"},  // swapped, in a longer word
        {"--Screen", options, "--screen"},    // a capital is a letter changed
        {"--frobnicate", options, ""},        // nothing near
        {"--x", options, ""},                 // too short to stand for anything
        {"raed", words, "read"},
        {"lnk", words, "link"},
        {"tset", words, "test"},
        {"recrods", words, "records"},
        {"rport", words, "report"},
        {"fly", words, ""},
        {"cart", words, "card"},
        {"reed", words, "read"},
        {"ma", words, "map"},
        {"wrte", words, "write"},
        {"", words, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::NearestWord(c.typed, c.known), c.meant) << c.typed;
}

TEST(Suggestion, TwoWordsEquallyNearNameNeither) {
    EXPECT_EQ(cli::NearestWord("cat", {"car", "cap"}), "");
    EXPECT_EQ(cli::NearestWord("cat", {"car", "cards"}), "car");
    EXPECT_EQ(cli::DidYouMean("--opertor", cli::OptionNames()), " (did you mean --operator?)");
    EXPECT_EQ(cli::DidYouMean("--frobnicate", cli::OptionNames()), "");
}

} // namespace
