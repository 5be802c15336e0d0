// A plan's prompts: the rule an answer must meet, the asking again until one does, a prompt
// step read from a plan with each of its faults said where it stands, and what was entered as
// the records' readers take it (the CSV's column, the summary's groups, the filter).
#include "station/Prompt.h"
#include "cli/PlanWords.h"
#include "records/RecordQuery.h"
#include "station/Plan.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Checks what becomes of a prompt at each stage by comparing results with tables of expected ones.
// In the tables of answers and plan texts an empty expected message means acceptance, and any
// other is searched for inside the message given, so a row may hold just its telling part.
// ScriptedAnswers plays the operator and counts how often Ask turns to it. The last test needs no
// prompt: it puts name and value pairs straight into a RunRecord, whose Digest then feeds both the
// filter and the tally.
station::Prompt MakePrompt(const std::string& pattern, std::vector<std::string> oneOf = {}) {
    station::Prompt p;
    p.name = "lot";
    p.ask = "Lot number?";
    p.oneOf = std::move(oneOf);
    // Without a pattern the regex stays as constructed, which is how a prompt bound by a list
    // alone, or by no rule at all, is made here.
    if (!pattern.empty()) {
        p.pattern = pattern;
        std::string why;
        // A pattern that does not compile fails the test with its reason but still returns the
        // prompt, so the cases after it run on.
        EXPECT_TRUE(station::CompilePattern(pattern, p.regex, why)) << why;
    }
    return p;
}

TEST(Prompts, AnAnswerMeetsItsRule) {
    const station::Prompt matching = MakePrompt("L[0-9]{4}-[0-9]+");
    const station::Prompt listed = MakePrompt("", {"day", "night"});
    const station::Prompt any = MakePrompt("");
    // Some answers below are split into two literals because a hexadecimal escape takes in every
    // hexadecimal digit after it: "\x7f1" would be one escape, not the byte 0x7F followed by the
    // character 1.
    const struct {
        // The rows refer to the three prompts above rather than copying them, so those must
        // outlive the table.
        const station::Prompt& prompt;
        std::string answer;
        const char* why; // empty: it fits
    } cases[] = {
        {matching, "L2412-7", ""},
        {matching, "L2412-", "\"L2412-\" is refused: lot takes a text matching /L[0-9]{4}-[0-9]+/"},
        {matching, "xL2412-7", "is refused"}, // the whole answer matches, not a part of it
        {matching, "", "nothing was entered: lot takes a text matching"},
        {listed, "night", ""},
        {listed, "Night", "\"Night\" is refused: lot takes one of \"day\", \"night\""},
        {any, "anything at all", ""},
        {any, "", "nothing was entered: lot takes any text, not an empty one"},
        {any, "tab\there", "the answer holds a control character"},
        {any,
         "L\x7f"
         "1",
         "the answer holds a control character"},
        // U+009B: a C1 control, an ESC sequence's start to some terminals.
        {any,
         "A\xc2\x9b"
         "2J",
         "the answer holds a control character"},
        // What a scanner set to Latin-1 sends for "é": the record would keep U+FFFD instead.
        {any, "L\xe9", "the answer is no UTF-8 text"},
        {any, "L\xc3", "the answer is no UTF-8 text"},        // cut short
        {any, "\xc0\xaf", "the answer is no UTF-8 text"},     // an overlong '/'
        {any, "\xed\xa0\x80", "the answer is no UTF-8 text"}, // a surrogate
        {any, "Lot \xc3\xa9t\xc3\xa9 \xe2\x82\xac", ""},      // "Lot été €"
        // The bound is of characters: 200 of two bytes each fit.
        {any,
         [] {
             // With a bound of 200 this makes 400 bytes, so a check that counted bytes would
             // refuse an answer that is exactly long enough in characters.
             std::string s;
             for (size_t i = 0; i < station::LongestAnswer; ++i)
                 s += "\xc3\xa9";
             return s;
         }(),
         ""},
        {any, std::string(station::LongestAnswer, 'x'), ""},
        {any, std::string(station::LongestAnswer + 1, 'x'), "201 characters: 200 at most"},
    };
    for (const auto& c : cases) {
        std::string why;
        const bool fits = station::AnswerFits(c.prompt, c.answer, why);
        EXPECT_EQ(fits, std::string(c.why).empty()) << c.answer << ": " << why;
        // The reason is looked at on a refusal alone: what an accepted answer leaves in it is not
        // pinned.
        if (!fits) EXPECT_NE(why.find(c.why), std::string::npos) << c.answer << ": " << why;
    }
}

// Answers scripted as an operator would give them, each refusal kept.
class ScriptedAnswers final : public station::Answers {
public:
    // The end given here is what every call gets once the lines have run out; it tells an input
    // that ended from one that was stopped.
    explicit ScriptedAnswers(std::deque<std::string> lines, Got end = Got::Ended)
        : lines_(std::move(lines)), end_(end) {}
    Got ReadLine(const station::Prompt&, std::string& line) override {
        // Counted before the lines are looked at, so the call that finds none left counts too: the
        // single line "bad" gives two calls and one refusal.
        ++asked;
        // The caller's line is left untouched here, since there is no answer to hand over.
        if (lines_.empty()) return end_;
        line = lines_.front();
        lines_.pop_front();
        return Got::Line;
    }
    void Refused(const station::Prompt&, const std::string& why) override {
        refusals.push_back(why);
    }
    int asked = 0;
    std::vector<std::string> refusals;

private:
    std::deque<std::string> lines_;
    Got end_;
};

TEST(Prompts, AWrongAnswerIsSaidAndAskedAgainUntilOneFitsOrTheInputEnds) {
    using Got = station::Answers::Got;
    const station::Prompt lot = MakePrompt("L[0-9]{4}-[0-9]+");
    // In the second row "bad" and the empty line are refused and "L2412-8" fits, which makes three
    // calls and two refusals. "L2412-9" must stay unread, because asking stops at the first answer
    // that fits.
    const struct {
        std::deque<std::string> lines;
        Got end;
        Got got;
        const char* answer;
        int asked, refused;
    } cases[] = {
        {{"L2412-7"}, Got::Ended, Got::Line, "L2412-7", 1, 0},
        {{"bad", "", "L2412-8", "L2412-9"}, Got::Ended, Got::Line, "L2412-8", 3, 2},
        {{"bad"}, Got::Ended, Got::Ended, "", 2, 1},
        {{}, Got::Stopped, Got::Stopped, "", 1, 0},
    };
    for (const auto& c : cases) {
        // The lines are copied out of the constant table, as ReadLine takes them off the front one
        // by one.
        ScriptedAnswers answers(c.lines, c.end);
        std::string answer;
        EXPECT_EQ(station::Ask(answers, lot, answer), c.got);
        // When the input ends after a wrong answer this must be empty: the refused "bad" may not
        // be left behind as if it had been entered.
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(answers.asked, c.asked);
        EXPECT_EQ(answers.refusals.size(), static_cast<size_t>(c.refused));
    }
}

TEST(PlanFile, APromptStepNamesItsValueAndTheRuleOfItsAnswer) {
    const std::string head = "name = \"p\"\nrevision = 1\n";
    // Every case holds this step too, so a prompt is never the only step in its plan.
    const std::string card = "[[step]]\ndo = \"card\"\n";
    const struct {
        std::string text;
        const char* said; // empty: the plan is taken
    } cases[] = {
        {"[[step]]\ndo = \"prompt\"\nname = \"lot\"\nask = \"Lot?\"\nmatches = \"L[0-9]+\"\n"
         "once = true\n[[step]]\ndo = \"prompt\"\nname = \"shift\"\nask = \"Shift?\"\n"
         "one-of = [\"day\", \"night\"]\n" +
             card,
         ""},
        {"[[step]]\ndo = \"prompt\"\nname = \"lot\"\nask = \"Lot?\"\nmatchs = \"L\"\n" + card,
         "p.toml:7:1: unknown key \"matchs\" in a prompt step (it takes do, name, ask, matches, "
         "one-of, once) (did you mean matches?)"},
        {"[[step]]\ndo = \"prompt\"\nname = \"lot number\"\nask = \"Lot?\"\n" + card,
         "p.toml:5:8: a prompt's name is a word"},
        {"[[step]]\ndo = \"prompt\"\nask = \"Lot?\"\n" + card, "a prompt step needs \"name\""},
        {"[[step]]\ndo = \"prompt\"\nname = \"lot\"\n" + card, "prompt \"lot\" needs \"ask\""},
        {"[[step]]\ndo = \"prompt\"\nname = \"lot\"\nask = \"Lot?\"\n[[step]]\ndo = \"prompt\"\n"
         "name = \"lot\"\nask = \"Again?\"\n" +
             card,
         "p.toml:9:8: a second prompt named \"lot\""},
        {"[[step]]\ndo = \"prompt\"\nname = \"lot\"\nask = \"Lot?\"\nmatches = \"(a)\\\\1\"\n" +
             card,
         "p.toml:7:11: back-references are not allowed"},
        {"[[step]]\ndo = \"prompt\"\nname = \"lot\"\nask = \"Lot?\"\nmatches = \"a\"\n"
         "one-of = [\"a\"]\n" +
             card,
         "takes \"matches\" or \"one-of\", not both"},
        {"[[step]]\ndo = \"prompt\"\nname = \"lot\"\nask = \"Lot?\"\nonce = 1\n" + card,
         "p.toml:7:8: \"once\" must be true or false, not an integer"},
        // A listed text no answer can be: one the operator's input would refuse.
        {"[[step]]\ndo = \"prompt\"\nname = \"shift\"\nask = \"Shift?\"\n"
         "one-of = [\"day\", \"late\\u001b[2J\"]\n" +
             card,
         "p.toml:7:10: \"one-of\" holds \"late\x1b[2J\", which no answer can be: the answer holds "
         "a control character"},
        {"[[step]]\ndo = \"prompt\"\nname = \"shift\"\nask = \"Shift?\"\none-of = [\"" +
             std::string(201, 'x') + "\"]\n" + card,
         "which no answer can be: an answer of 201 characters: 200 at most"},
        {"[[setup]]\ndo = \"prompt\"\nname = \"lot\"\nask = \"Lot?\"\n" + card,
         "p.toml:4:6: a set-up asks nothing: a prompt belongs to the run's [[step]]"},
    };
    for (const auto& c : cases) {
        // A new plan for each case keeps steps read from one text out of the next.
        station::Plan plan;
        std::string error;
        const bool taken = station::ParsePlan(head + c.text, "p.toml", plan, error);
        EXPECT_EQ(taken, std::string(c.said).empty()) << c.text << "\nsaid: " << error;
        if (!taken)
            EXPECT_NE(error.find(c.said), std::string::npos) << c.text << "\nsaid: " << error;
    }
    station::Plan plan;
    std::string error;
    // The first case is parsed again for a closer look at its result. The checks stop the test
    // here if it fails, since those below use what the plan holds.
    ASSERT_TRUE(station::ParsePlan(head + cases[0].text, "p.toml", plan, error)) << error;
    ASSERT_EQ(plan.Prompts().size(), 2u);
    // With true, just the prompts marked once are given: "lot" is, "shift" is not. The size is
    // asserted first because front() on an empty container is undefined.
    ASSERT_EQ(plan.Prompts(true).size(), 1u);
    EXPECT_EQ(plan.Prompts(true).front()->name, "lot");
    const std::string text = cli::PlanText(plan);
    // The plan's text must tell the operator when each question comes: at the start for one marked
    // once, at its step for every card otherwise.
    EXPECT_NE(text.find("1. prompt lot: ask the operator \"Lot?\", once when the station starts"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("2. prompt shift: ask the operator \"Shift?\", for each card at this "
                        "step; it takes one of \"day\", \"night\""),
              std::string::npos)
        << text;
}

TEST(RecordQuery, WhatWasEnteredIsAColumnAGroupAndAFilter) {
    records::RunRecord r;
    r.runId = "r1";
    r.start = "2026-12-16T23:41:07.123Z";
    r.entered = {{"lot", "L2412-7"}, {"label", "L-0042"}};
    // The line end in the searched text pins the column as the last one, in the header here and in
    // the row below.
    EXPECT_NE(records::CsvHeader().find(",entered\r\n"), std::string::npos);
    EXPECT_NE(records::CsvRow(r).find(",lot=L2412-7; label=L-0042\r\n"), std::string::npos)
        << records::CsvRow(r);

    const records::RecordDigest d = records::Digest(r);
    // Every wanted pair must be among those entered, name and value together, so one wrong pair
    // refuses the record and an empty list keeps it.
    const struct {
        std::vector<std::pair<std::string, std::string>> wanted;
        bool kept;
    } filters[] = {
        {{}, true},
        {{{"lot", "L2412-7"}}, true},
        {{{"lot", "L2412-7"}, {"label", "L-0042"}}, true},
        {{{"lot", "L2412-8"}}, false},
        {{{"label", "L2412-7"}}, false}, // a value under another name
        {{{"lot", "L2412-7"}, {"label", "L-0043"}}, false},
    };
    for (const auto& f : filters) {
        records::RecordFilter filter;
        filter.entered = f.wanted;
        EXPECT_EQ(filter.Matches(d), f.kept) << records::EnteredText(f.wanted);
    }

    records::SummaryTally tally;
    tally.Add(d);
    // The copy's pairs are replaced, not added to, so this run has no label and the label group
    // still counts one run. Its NoCard outcome makes it the failed one.
    records::RunRecord other = r;
    other.entered = {{"lot", "L2412-8"}};
    other.outcome = records::Outcome::NoCard;
    tally.Add(records::Digest(other));
    const std::string text = tally.Text();
    EXPECT_NE(text.find("by lot:\n  L2412-7: runs 1, passed 1, failed 0"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  L2412-8: runs 1, passed 0, failed 1"), std::string::npos) << text;
    EXPECT_NE(text.find("by label:\n  L-0042: runs 1, passed 1"), std::string::npos) << text;

    // A label scanned for each card is no group: a line a card would bury the lots.
    records::SummaryTally many;
    // The loop runs to the bound inclusive: with 100 as the most, labels L-0 to L-100 make 101
    // different values, the first count that is too many.
    for (size_t i = 0; i <= records::SummaryTally::MostEnteredValues; ++i) {
        records::RunRecord card = r;
        card.entered = {{"lot", "L2412-7"}, {"label", "L-" + std::to_string(i)}};
        many.Add(records::Digest(card));
    }
    const std::string manyText = many.Text();
    // All 101 runs share one lot, so that group is still written although the labels are not.
    EXPECT_NE(manyText.find("by lot:\n  L2412-7: runs 101, passed 101"), std::string::npos)
        << manyText;
    EXPECT_NE(manyText.find("by label: more than 100 values, too many to group by (--entered "
                            "label=VALUE takes one)\n"),
              std::string::npos)
        << manyText;
    // The colon makes this the start of a label's own group line; the lot's "L2412-7:" does not
    // contain it.
    EXPECT_EQ(manyText.find("L-7:"), std::string::npos) << manyText;
}

} // namespace
