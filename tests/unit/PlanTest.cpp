// Plans and their limits: each kind of limit measured against a step's record, passing and
// failing; the bounds a pattern must keep; a plan file read whole, and each fault in one said
// with its place.
#include "station/Plan.h"
#include "cli/PlanWords.h"
#include "cli/StationPresenter.h"

#include <gtest/gtest.h>

namespace {

using station::Limit;
using station::Quantity;

// Sets no bounds, pattern or regex; the two helpers below add those. The fixed name lets the test
// see that a measurement carries its limit's name.
Limit MakeLimit(Quantity of, Limit::Check check, std::vector<std::string> texts = {}) {
    Limit l;
    l.name = "limit";
    l.of = of;
    l.check = check;
    l.texts = std::move(texts);
    return l;
}

Limit Pattern(Quantity of, const std::string& pattern) {
    Limit l = MakeLimit(of, Limit::Check::Matches);
    l.pattern = pattern;
    std::string why;
    // EXPECT, as googletest's ASSERT macros return without a value and can't stand in a function
    // that returns one.
    EXPECT_TRUE(station::CompilePattern(pattern, l.regex, why)) << why;
    return l;
}

// Bounds are whole milliseconds, though the records hold microseconds; a bound of nullopt leaves
// that side open.
Limit Time(Quantity of, std::optional<long long> low, std::optional<long long> high) {
    Limit l = MakeLimit(of, Limit::Check::Within);
    l.atLeast = low;
    l.atMost = high;
    return l;
}

TEST(Limits, EachKindPassesAndFails) {
    records::StepRecord link;
    link.step = "link";
    link.serialNumber = "KS250001";
    link.version = "KAMPLO-IC R 1.50";
    link.elapsedUs = 12999;
    records::StepRecord read;
    read.step = "read";
    read.blockData = "0201020A02FF02000000FFFF";
    records::StepRecord refused;
    refused.step = "write";
    refused.readerStatus = "05";
    const struct {
        const char* what;
        Limit limit;
        const records::StepRecord& record;
        long long slowestReplyUs;
        bool pass;
        const char* value;
    } cases[] = {
        {"serial equals", MakeLimit(Quantity::Serial, Limit::Check::Equals, {"KS250001"}), link, 0,
         true, "KS250001"},
        {"serial equals, other", MakeLimit(Quantity::Serial, Limit::Check::Equals, {"KS25000"}),
         link, 0, false, "KS250001"},
        {"version one of",
         MakeLimit(Quantity::Version, Limit::Check::OneOf,
                   {"KAMPLO-IC R 1.49", "KAMPLO-IC R 1.50"}),
         link, 0, true, "KAMPLO-IC R 1.50"},
        {"version one of, none",
         MakeLimit(Quantity::Version, Limit::Check::OneOf, {"KAMPLO-IC R 1.49"}), link, 0, false,
         "KAMPLO-IC R 1.50"},
        // The whole text must match, not a part of it.
        {"serial matches", Pattern(Quantity::Serial, "KS25[0-9]{4}"), link, 0, true, "KS250001"},
        {"serial matches a part only", Pattern(Quantity::Serial, "KS25"), link, 0, false,
         "KS250001"},
        {"mask for each block", MakeLimit(Quantity::Data, Limit::Check::Mask, {"02??0???"}), read,
         0, false, "0201020A02FF02000000FFFF"},
        {"mask for each block, fits", MakeLimit(Quantity::Data, Limit::Check::Mask, {"????????"}),
         read, 0, true, "0201020A02FF02000000FFFF"},
        {"mask for all blocks",
         MakeLimit(Quantity::Data, Limit::Check::Mask, {"0201020A02??????0000????"}), read, 0, true,
         "0201020A02FF02000000FFFF"},
        {"mask for all blocks, one digit off",
         MakeLimit(Quantity::Data, Limit::Check::Mask, {"0201020A02??????0001????"}), read, 0,
         false, "0201020A02FF02000000FFFF"},
        {"status among given ones", MakeLimit(Quantity::Status, Limit::Check::OneOf, {"00", "05"}),
         refused, 0, true, "05"},
        {"status 00 when the reader did the work",
         MakeLimit(Quantity::Status, Limit::Check::Equals, {"05"}), read, 0, false, "00"},
        // To the microsecond: 12.999 ms is over 12, and 0.7 ms under 1.
        {"step time at most", Time(Quantity::StepTime, std::nullopt, 13), link, 0, true, "12.999"},
        {"step time at most, over", Time(Quantity::StepTime, std::nullopt, 12), link, 0, false,
         "12.999"},
        {"reply time at least", Time(Quantity::ReplyTime, 1, 50), link, 700, false, "0.7"},
        {"reply time within", Time(Quantity::ReplyTime, 1, 50), link, 7000, true, "7"},
    };
    for (const auto& c : cases) {
        const records::Measurement m = station::Measure(c.limit, {c.record, c.slowestReplyUs});
        EXPECT_EQ(m.pass, c.pass) << c.what;
        EXPECT_EQ(m.value, c.value) << c.what;
        EXPECT_EQ(m.step, c.record.step) << c.what;
        EXPECT_EQ(m.name, "limit") << c.what;
    }
}

// A pattern's matching time is bounded: what can't be matched without backtracking, or would
// multiply out past the bound, is refused when the plan is read.
TEST(Limits, PatternsAreBoundedInTime) {
    const struct {
        std::string pattern;
        bool taken;
        const char* why;
    } cases[] = {
        {"E0040150[0-9A-F]{8}", true, ""},
        {"(a+)+$", true, ""}, // exponential for a backtracking engine; linear here
        {"(KS|KT)25\\d{4}", true, ""},
        {"(a)\\1", false, "back-references are not allowed"},
        {"(?<n>a)\\k<n>", false, "back-references are not allowed"},
        {"(a{1,40}){1,40}b", false, "bounded time"},
        {std::string(201, 'a'), false, "200 at most"},
        {"[0-9", false, "does not compile"},
        {"a{3333333333333333333}", false, "more than 5 digits"}, // would overflow the compiler
        {"\\3333333333333333333", false, "more than 5 digits"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<const std::regex> regex;
        std::string why;
        EXPECT_EQ(station::CompilePattern(c.pattern, regex, why), c.taken) << c.pattern;
        if (!c.taken) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.pattern << ": " << why;
        }
    }
    // The pathological case on the longest text a reply carries.
    const Limit nested = Pattern(Quantity::Version, "(a+)+$");
    records::StepRecord r;
    r.step = "link";
    r.version = std::string(255, 'a') + "!";
    EXPECT_FALSE(station::Measure(nested, {r, 0}).pass);
}

// Block numbers and data are in lower case here to show that they are read into upper case.
// "blocks" counts those after the first, so 01 from 0A covers 0A and 0B.
const char* const GoodPlan = R"(name = "Card check"
revision = 7

[defaults]
station = "line-2"
timeout = 10
card-wait = 30

[[step]]
do = "link"

[[step.limit]]
name = "firmware"
of = "version"
one-of = ["KAMPLO-IC R 1.50", "KAMPLO-IC R 1.51"]

[[step]]
do = "card"
new = true

[[step.limit]]
name = "batch"
of = "id"
matches = "E0040150[0-9A-F]{8}"

[[step]]
do = "read"
first = "0a"
blocks = "01"

[[step.limit]]
name = "personalised"
of = "data"
mask = "02??02??"

[[step.limit]]
name = "read-time"
of = "time"
at-least = 1
at-most = 200

[[step]]
do = "write"
first = "20"
data = "cafe0001"

[[step.limit]]
name = "locked"
of = "status"
one-of = ["00", "05"]
)";

TEST(PlanFile, APlanReadsWhole) {
    station::Plan plan;
    std::string error;
    ASSERT_TRUE(station::ParsePlan(GoodPlan, "card.toml", plan, error)) << error;
    EXPECT_EQ(plan.stamp.name, "Card check");
    // An integer in the file, kept as text in the stamp.
    EXPECT_EQ(plan.stamp.revision, "7");
    // A SHA-256 digest is 256 bits, four to each hexadecimal digit.
    EXPECT_EQ(plan.stamp.sha256.size(), 64u);
    EXPECT_EQ(plan.station, "line-2");
    EXPECT_EQ(plan.timeoutSeconds, 10);
    // Fatal, because the checks below index into the steps.
    ASSERT_EQ(plan.steps.size(), 4u);
    EXPECT_EQ(plan.steps[1].waitSeconds, 30) << "the defaults' card wait";
    EXPECT_TRUE(plan.steps[1].newCard);
    EXPECT_EQ(plan.steps[2].first, "0A");
    EXPECT_EQ(plan.steps[2].blocks, "01");
    ASSERT_EQ(plan.steps[2].limits.size(), 2u);
    EXPECT_EQ(plan.steps[2].limits[1].atLeast, 1);
    EXPECT_EQ(plan.steps[2].limits[1].atMost, 200);
    EXPECT_EQ(plan.steps[3].data, "CAFE0001");
    EXPECT_EQ(plan.steps[3].limits[0].texts, (std::vector<std::string>{"00", "05"}));
    EXPECT_TRUE(plan.Writes());
    // The digest is of the file's bytes: one byte more is another plan.
    station::Plan other;
    // An empty line at the end changes nothing that the plan says, only its bytes.
    ASSERT_TRUE(station::ParsePlan(std::string(GoodPlan) + "\n", "card.toml", other, error));
    EXPECT_NE(other.stamp.sha256, plan.stamp.sha256);
}

// Each fault is said with the file, the line and the column where it stands.
TEST(PlanFile, AFaultIsSaidWhereItStands) {
    const std::string head = "name = \"p\"\nrevision = 1\n";
    const struct {
        std::string text;
        const char* said;
    } cases[] = {
        {head + "[[step]]\ndo = \"link\"\ntimeout = 3\n",
         "p.toml:5:1: unknown key \"timeout\" in a link step"},
        {head + "[[step]]\ndo = \"reed\"\n", "p.toml:4:6: unknown step \"reed\""},
        {head + "[[step]]\ndo = \"read\"\nfirst = true\n",
         "p.toml:5:9: \"first\" must be two hexadecimal digits (a text) or an integer, not true "
         "or false"},
        {head + "[[step]]\ndo = \"read\"\nfirst = 256\n",
         "p.toml:5:9: \"first\" = 256 is out of range (0 to 255, or \"00\" to \"FF\")"},
        {head + "[[step]]\ndo = \"read\"\nfirst = \"3F\"\nblocks = \"02\"\n",
         "p.toml:6:10: blocks 3F to 41 are past the card's last block, 40"},
        {head + "[[step]]\ndo = \"write\"\ndata = \"12G45678\"\n",
         "p.toml:5:8: the write's data must be hexadecimal digits only"},
        {head + "[[step]]\ndo = \"link\"\n[[step.limit]]\nname = \"v\"\nof = \"version\"\n"
                "matches = \"(1.5\"\n",
         "p.toml:8:11: the pattern does not compile"},
        {head + "[[step]]\ndo = \"card\"\n[[step.limit]]\nname = \"v\"\nof = \"version\"\n"
                "equals = \"x\"\n",
         "p.toml:7:6: a card step shows no \"version\""},
        {head + "[[step]]\ndo = \"link\"\n[[step.limit]]\nname = \"t\"\nof = \"time\"\n"
                "at-most = \"50\"\n",
         "p.toml:8:11: \"at-most\" must be a number (milliseconds), not a text"},
        {head + "[[step]]\ndo = \"read\"\n[[step.limit]]\nname = \"d\"\nof = \"data\"\n"
                "mask = \"02??\"\n",
         "p.toml:8:8: a mask of 4 digits: whole blocks of 8 digits are needed"},
        {head + "[[step]]\ndo = \"link\"\n[[step.limit]]\nname = \"a\"\nof = \"time\"\n"
                "at-most = 5\n[[step.limit]]\nname = \"a\"\nof = \"reply-time\"\nat-most = 5\n",
         "p.toml:10:8: a second limit named \"a\""},
        {head + "[[step]]\ndo = \"read\"\nfirst = \"10\"\nblocks = \"01\"\n[[step.limit]]\n"
                "name = \"keys\"\nof = \"data\"\nmask = \"????????\"\n[[step]]\ndo = \"test\"\n"
                "first = \"11\"\n",
         "p.toml:13:9: a test step writes over blocks 11 to 11, which limit \"keys\" expects"},
        {head + "[[step]]\ndo = \"test\"\n", "p.toml:4:6: a test step needs \"first\""},
        {head, "the plan has no step"},
        {"name = \"p\"\n[[step]]\ndo = \"link\"\n", "p.toml:1:1: the plan needs \"revision\""},
        {"name = \"p\nrevision = 1\n", "p.toml:1:"}, // TOML itself: an unclosed text
        // Characters beyond ASCII where TOML takes none, and a control character.
        {head + "[[step]]\ndo = \"link\" \xC3\xA9\n", "p.toml:4:13:"},
        {head + "[[step]]\ndo = 0\xD1\x9A\n", "p.toml:4:"},
        {head + "[[step]]\ndo = \"li\x1Enk\"\n", "p.toml:4:9: a control character (byte 0x1E)"},
        // Names the plant database keeps in columns of 255 characters, a revision in one of 64:
        // a longer one would hold every record of the plan out of the database.
        {"name = \"" + std::string(256, 'n') + "\"\nrevision = 1\n[[step]]\ndo = \"link\"\n",
         "p.toml:1:8: a plan's name of 256 characters: 255 at most, as the plant database keeps "
         "it"},
        {"name = \"p\"\nrevision = \"" + std::string(65, '9') + "\"\n[[step]]\ndo = \"link\"\n",
         "p.toml:2:12: a revision of 65 characters: 64 at most"},
        {head + "[[step]]\ndo = \"link\"\n[[step.limit]]\nname = \"" + std::string(256, 'v') +
             "\"\nof = \"version\"\nequals = \"x\"\n",
         "p.toml:6:8: a limit's name of 256 characters: 255 at most"},
        {head + "[[step]]\ndo = \"prompt\"\nname = \"" + std::string(256, 'l') +
             "\"\nask = \"Lot?\"\n[[step]]\ndo = \"link\"\n",
         "p.toml:5:8: a prompt's name of 256 characters: 255 at most"},
    };
    for (const auto& c : cases) {
        station::Plan plan;
        std::string error;
        EXPECT_FALSE(station::ParsePlan(c.text, "p.toml", plan, error)) << c.text;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.text << "\nsaid: " << error;
    }
    // At the bounds, counted in characters: each name of 255 (of two bytes each), a revision
    // of 64.
    std::string longest;
    for (int i = 0; i < 255; ++i)
        longest += "\xC3\xA9";
    const std::string atBounds =
        "name = \"" + longest + "\"\nrevision = \"" + std::string(64, '9') +
        "\"\n[[step]]\ndo = \"prompt\"\nname = \"l" + std::string(254, 'l') +
        "\"\nask = \"Lot?\"\n[[step]]\ndo = " + "\"link\"\n[[step.limit]]\nname = \"" + longest +
        "\"\nof = \"version\"\nequals = \"x\"\n";
    station::Plan plan;
    std::string error;
    EXPECT_TRUE(station::ParsePlan(atBounds, "p.toml", plan, error)) << error;
}

// Whatever nests (a dotted key's parts, a table header's, inline tables, lists) is bounded
// before the parser sees the text, which would otherwise recurse as deep as the plan goes; the
// fault is said where the level past the bound stands.
TEST(PlanFile, NestingPastTheBoundIsSaidWhereItGoesPast) {
    const std::string head = "name = \"p\"\nrevision = 1\n";
    const auto repeated = [](const std::string& part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += part;
        return text;
    };
    // 150,000 parts, 300 KB: the depth that crashed the parser.
    const std::string dotted = "a" + repeated(".a", 149999) + " = 1\n";
    const struct {
        std::string text;
        const char* said;
    } cases[] = {
        {head + dotted, "p.toml:3:201: nested more than 100 deep"},
        {head + "x = " + repeated("[", 150000) + "\n", "p.toml:3:104: nested more than 100 deep"},
        {head + "x = " + repeated("{y = ", 50000) + "1" + repeated("}", 50000) + "\n",
         "p.toml:3:251: nested more than 100 deep"},
        {head + "[" + dotted.substr(0, dotted.size() - 5) + "]\n",
         "p.toml:3:202: nested more than 100 deep"},
        {head + "[[" + dotted.substr(0, dotted.size() - 5) + "]]\n",
         "p.toml:3:201: nested more than 100 deep"},
        // The levels of a header, a key and its value add up.
        {head + "[" + repeated("t.", 49) + "t]\n" + repeated("k.", 49) + "k = [[1]]\n",
         "p.toml:4:103: nested more than 100 deep"},
        {head + "x = [" + repeated("{ \"q\".r = [", 40) + "\n",
         "p.toml:3:276: nested more than 100 deep"},
    };
    for (const auto& c : cases) {
        station::Plan plan;
        std::string error;
        EXPECT_FALSE(station::ParsePlan(c.text, "p.toml", plan, error)) << c.text.substr(0, 80);
        EXPECT_EQ(error.rfind(c.said, 0), 0u) << c.text.substr(0, 80) << "\nsaid: " << error;
    }
}

// What only looks like nesting is none: dots and brackets in texts, comments and numbers, and a
// quoted key with dots in it.
TEST(PlanFile, DotsAndBracketsInTextsNestNothing) {
    const std::string many(300, '.'), brackets(300, '[');
    const std::string plan = "name = \"p" + many + brackets + "\" # " + brackets + many +
                             "\nrevision = '" + brackets + many + "'\n[defaults]\n\"" + many +
                             "\" = 1\n[[step]]\ndo = \"\"\"li" + brackets + "\n\"\"\"\n";
    station::Plan parsed;
    std::string error;
    EXPECT_FALSE(station::ParsePlan(plan, "p.toml", parsed, error));
    EXPECT_EQ(error.find("nested"), std::string::npos) << error;
    EXPECT_NE(error.find("p.toml:4:1: unknown key"), std::string::npos) << error;
    // A real plan, as deep as plans go, reads.
    ASSERT_TRUE(station::ParsePlan(GoodPlan, "card.toml", parsed, error)) << error;
}

TEST(PlanFile, AFileThatIsNotThereIsSaid) {
    station::Plan plan;
    std::string error;
    EXPECT_FALSE(station::LoadPlan("/nonexistent/plan.toml", plan, error, {}));
    EXPECT_EQ(error.rfind("/nonexistent/plan.toml: cannot be read", 0), 0u) << error;
}

} // namespace

namespace {

// A read of blocks 10 and 11, as a plan asks for it, with a block-value limit on `block`.
station::Step ReadOfTwoBlocks() {
    station::Step read{};
    read.kind = station::Step::Kind::Read;
    read.first = "10";
    read.blocks = "01";
    return read;
}

Limit BlockValue(const std::string& block, std::optional<long long> low,
                 std::optional<long long> high) {
    Limit l = Time(Quantity::BlockValue, low, high);
    l.option = block;
    return l;
}

} // namespace

// A block's value is its 8 digits as one big-endian unsigned number; a block the reply did
// not hold, or whose digits are no number, fails the limit whatever its bounds.
TEST(Limits, ABlocksValueIsItsDigitsAsABigEndianNumber) {
    const station::Step step = ReadOfTwoBlocks();
    const struct {
        const char* what;
        const char* data; // what the read's reply held
        Limit limit;
        bool pass;
        const char* value;
    } cases[] = {
        {"at least, met", "000000100000FFFF", BlockValue("10", 16, std::nullopt), true, "16"},
        {"at least, under", "000000100000FFFF", BlockValue("10", 17, std::nullopt), false, "16"},
        {"at most, met", "000000100000FFFF", BlockValue("11", std::nullopt, 65535), true, "65535"},
        {"at most, over", "000000100000FFFF", BlockValue("11", std::nullopt, 65534), false,
         "65535"},
        {"the first byte is the highest", "01000000", BlockValue("10", 16777216, 16777216), true,
         "16777216"},
        {"the largest a block holds", "FFFFFFFF", BlockValue("10", 0, 4294967295LL), true,
         "4294967295"},
        {"lower-case digits", "0000abcd", BlockValue("10", 0, std::nullopt), true, "43981"},
        // The reader sent one block of the two asked for.
        {"block not read", "00000010", BlockValue("11", 0, std::nullopt), false,
         "block 11 not read"},
        {"nothing read", "", BlockValue("10", std::nullopt, 100), false, "block 10 not read"},
        {"digits that are no number", "00000010 000FFFF", BlockValue("11", 0, std::nullopt), false,
         "block 11 holds no number (\" 000FFFF\")"},
    };
    for (const auto& c : cases) {
        records::StepRecord read;
        read.step = "read";
        read.blockData = c.data;
        const records::Measurement m = station::Measure(c.limit, {read, 0, &step});
        EXPECT_EQ(m.pass, c.pass) << c.what;
        EXPECT_EQ(m.value, c.value) << c.what;
        EXPECT_EQ(m.unit, "") << c.what;
        EXPECT_EQ(m.low, c.limit.atLeast) << c.what;
        EXPECT_EQ(m.high, c.limit.atMost) << c.what;
    }
    // Without the step it measured, no block is known to have been read.
    records::StepRecord read;
    read.step = "read";
    read.blockData = "00000010";
    EXPECT_FALSE(station::Measure(BlockValue("10", 0, std::nullopt), {read}).pass);
}

// A block-value limit names one block its read step reads, two hexadecimal digits, and takes
// bounds alone; its key belongs to it alone.
TEST(PlanFile, ABlockValueLimitNamesABlockItsStepReads) {
    const std::string head = "name = \"p\"\nrevision = 1\n[[step]]\ndo = \"read\"\nfirst = "
                             "\"10\"\nblocks = \"01\"\n[[step.limit]]\nname = \"uses\"\n";
    const struct {
        std::string limit;
        const char* said; // empty: the plan is taken
    } cases[] = {
        {"of = \"block-value\"\nblock = \"11\"\nat-least = 1\nat-most = 1000\n", ""},
        {"of = \"block-value\"\nblock = \"0a\"\nat-most = 1\n",
         "p.toml:10:9: block 0A is not among the blocks the step reads (10 to 11)"},
        {"of = \"block-value\"\nblock = \"12\"\nat-most = 1\n",
         "p.toml:10:9: block 12 is not among the blocks the step reads (10 to 11)"},
        {"of = \"block-value\"\nblock = \"1G\"\nat-most = 1\n",
         "p.toml:10:9: \"block\" must be two hexadecimal digits, not \"1G\""},
        {"of = \"block-value\"\nblock = \"100\"\nat-most = 1\n",
         "p.toml:10:9: \"block\" must be two hexadecimal digits, not \"100\""},
        {"of = \"block-value\"\nblock = 16\nat-most = 1\n",
         "p.toml:10:9: \"block\" must be a text, not an integer"},
        {"of = \"block-value\"\nat-most = 1\n", "p.toml:7:1: limit \"uses\" needs \"block\""},
        {"of = \"block-value\"\nblock = \"10\"\n",
         "limit \"uses\" needs \"at-least\", \"at-most\" or both"},
        {"of = \"block-value\"\nblock = \"10\"\nat-most = 4294967296\n",
         "p.toml:11:11: \"at-most\" = 4294967296 is out of range (0 to 4294967295)"},
        {"of = \"block-value\"\nblock = \"10\"\nat-least = 5\nat-most = 4\n",
         "p.toml:11:12: \"at-least\" 5 is above \"at-most\" 4: no block value passes"},
        {"of = \"block-value\"\nblock = \"10\"\nequals = \"5\"\n",
         "p.toml:11:10: a block value takes \"at-least\" and \"at-most\", not \"equals\""},
        {"of = \"time\"\nblock = \"10\"\nat-most = 5\n",
         "p.toml:10:9: \"block\" belongs to a block value, not to \"time\""},
        {"of = \"data\"\nat-least = 5\n",
         "p.toml:10:12: \"at-least\" belongs to a time or a block value, not to \"data\""},
    };
    for (const auto& c : cases) {
        station::Plan plan;
        std::string error;
        const bool taken = station::ParsePlan(head + c.limit, "p.toml", plan, error);
        EXPECT_EQ(taken, std::string(c.said).empty()) << c.limit << "\nsaid: " << error;
        if (!taken) {
            EXPECT_NE(error.find(c.said), std::string::npos) << c.limit << "\nsaid: " << error;
        }
    }
    // Only a read shows a block's value.
    station::Plan plan;
    std::string error;
    EXPECT_FALSE(station::ParsePlan("name = \"p\"\nrevision = 1\n[[step]]\ndo = \"write\"\n"
                                    "first = \"10\"\ndata = \"00000001\"\n[[step.limit]]\nname = "
                                    "\"uses\"\nof = \"block-value\"\nblock = \"10\"\nat-most = 1\n",
                                    "p.toml", plan, error));
    EXPECT_NE(error.find("a write step shows no \"block-value\" (serial and version: link; id: "
                         "card; data and block-value: read; status: read, write, test)"),
              std::string::npos)
        << error;
}

// plan check says which block a block-value limit reads and its bounds, as plain numbers; a
// run's line says the value measured, or that the block was not read.
TEST(PlanWords, ABlockValueLimitIsSaidWithItsBlock) {
    station::Plan plan;
    std::string error;
    ASSERT_TRUE(station::ParsePlan("name = \"counter\"\nrevision = 1\n[[step]]\ndo = \"read\"\n"
                                   "first = \"10\"\nblocks = \"01\"\n[[step.limit]]\nname = "
                                   "\"uses\"\nof = \"block-value\"\nblock = \"11\"\nat-least = "
                                   "1\nat-most = 1000\n[[step.limit]]\nname = \"fresh\"\nof = "
                                   "\"block-value\"\nblock = \"10\"\nat-most = 0\n",
                                   "counter.toml", plan, error))
        << error;
    const std::string text = cli::PlanText(plan);
    EXPECT_NE(text.find("1. read: blocks 10 to 11\n"
                        "   limit uses: the value of block 11 is 1 to 1000\n"
                        "   limit fresh: the value of block 10 is at most 0\n"),
              std::string::npos)
        << text;
    const station::Step& step = plan.steps.front();
    records::StepRecord read;
    read.step = "read";
    read.blockData = "00000001";
    EXPECT_EQ(cli::MeasurementText(station::Measure(step.limits[0], {read, 0, &step})),
              "uses: block 11 not read, want 1 to 1000");
    read.blockData = "0000000700000F00";
    EXPECT_EQ(cli::MeasurementText(station::Measure(step.limits[0], {read, 0, &step})),
              "uses: 3840, want 1 to 1000");
    EXPECT_EQ(cli::MeasurementText(station::Measure(step.limits[1], {read, 0, &step})),
              "fresh: 7, want at most 0");
}

namespace {

// A plan of one link step and the limit `limit` (its keys after the name) read; the fault said,
// or empty with the limit taken.
std::string LinkLimit(const std::string& limit, Limit& taken) {
    station::Plan plan;
    std::string error;
    if (!station::ParsePlan("name = \"p\"\nrevision = 1\n[[step]]\ndo = \"link\"\n[[step.limit]]\n"
                            "name = \"t\"\n" +
                                limit,
                            "p.toml", plan, error))
        return error;
    taken = plan.steps.front().limits.front();
    return "";
}

} // namespace

// A time's bounds are decimal milliseconds, to the microsecond it is measured to; `unit` gives
// them in microseconds or seconds instead, for a quantity with a unit only.
TEST(PlanFile, TimeBoundsAreDecimalMillisecondsOrInTheirUnit) {
    const struct {
        const char* limit;
        const char* said; // empty: taken, with these bounds in milliseconds
        std::optional<double> atLeast = std::nullopt, atMost = std::nullopt;
    } cases[] = {
        {"of = \"time\"\nat-most = 0.8\n", "", std::nullopt, 0.8},
        {"of = \"reply-time\"\nat-least = 0.001\nat-most = 12\n", "", 0.001, 12},
        {"of = \"time\"\nunit = \"ms\"\nat-most = 3600000\n", "", std::nullopt, 3600000},
        {"of = \"time\"\nunit = \"us\"\nat-most = 800\n", "", std::nullopt, 0.8},
        {"of = \"time\"\nunit = \"s\"\nat-least = 0.0008\nat-most = 2\n", "", 0.8, 2000},
        {"of = \"time\"\nat-most = 3599999.999\n", "", std::nullopt, 3599999.999},
        {"of = \"time\"\nat-most = 3599999.9995\n", "\"at-most\" = 3599999.9995 is finer than"},
        {"of = \"time\"\nat-most = 0.0005\n",
         "p.toml:8:11: \"at-most\" = 0.0005 is finer than time is measured: to 0.001 ms"},
        // Far finer, written with an exponent: no bound of 0.
        {"of = \"time\"\nat-most = 1e-7\n", "\"at-most\" = "},
        {"of = \"time\"\nat-most = 5e-324\n", "\"at-most\" = "},
        {"of = \"time\"\nunit = \"us\"\nat-most = 0.5\n",
         "p.toml:9:11: \"at-most\" must be an integer (microseconds), not a number with a "
         "fraction"},
        {"of = \"time\"\nat-most = 3600000.5\n",
         "p.toml:8:11: \"at-most\" = 3600000.5 is out of range (0 to 3600000 milliseconds)"},
        {"of = \"time\"\nunit = \"s\"\nat-most = 3601\n",
         "p.toml:9:11: \"at-most\" = 3601 is out of range (0 to 3600 seconds)"},
        {"of = \"time\"\nat-least = -0.5\n", "p.toml:8:12: \"at-least\" = -0.5 is out of range"},
        {"of = \"time\"\nat-least = 0.9\nat-most = 0.8\n",
         "p.toml:8:12: \"at-least\" 0.9 is above \"at-most\" 0.8: no time passes"},
        {"of = \"time\"\nunit = \"min\"\nat-most = 1\n",
         "p.toml:8:8: unknown unit \"min\" for a time (unit = \"ms\", \"us\" or \"s\")"},
        {"of = \"time\"\nunit = 1\nat-most = 1\n", "p.toml:8:8: \"unit\" must be a text"},
        {"of = \"serial\"\nunit = \"ms\"\nequals = \"x\"\n",
         "p.toml:8:8: \"unit\" belongs to a time, not to \"serial\""},
    };
    for (const auto& c : cases) {
        Limit taken;
        const std::string said = LinkLimit(c.limit, taken);
        if (std::string(c.said).empty()) {
            EXPECT_EQ(said, "") << c.limit;
            EXPECT_EQ(taken.atLeast, c.atLeast) << c.limit;
            EXPECT_EQ(taken.atMost, c.atMost) << c.limit;
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << c.limit << "\nsaid: " << said;
        }
    }
    // A block's value has no unit and takes whole numbers.
    station::Plan plan;
    std::string error;
    const std::string read = "name = \"p\"\nrevision = 1\n[[step]]\ndo = \"read\"\n[[step.limit]]\n"
                             "name = \"uses\"\nof = \"block-value\"\nblock = \"02\"\n";
    EXPECT_FALSE(station::ParsePlan(read + "unit = \"ms\"\nat-most = 1\n", "p.toml", plan, error));
    EXPECT_NE(error.find("p.toml:9:8: a block value has no unit: \"unit\" belongs to a time"),
              std::string::npos)
        << error;
    EXPECT_FALSE(station::ParsePlan(read + "at-most = 1.5\n", "p.toml", plan, error));
    EXPECT_NE(error.find("\"at-most\" must be an integer, not a number with a fraction"),
              std::string::npos)
        << error;
}

// A decimal bound holds at the microsecond: 0.8 ms passes 800 µs and fails 801; the record keeps
// the bound with its unit, and the line says it as the plan gave it.
TEST(Limits, ADecimalBoundHoldsToTheMicrosecond) {
    const struct {
        const char* limit;
        long long elapsedUs;
        bool pass;
        const char* line;
    } cases[] = {
        {"of = \"time\"\nat-most = 0.8\n", 800, true, "t: 0.8 ms, want at most 0.8 ms"},
        {"of = \"time\"\nat-most = 0.8\n", 801, false, "t: 0.801 ms, want at most 0.8 ms"},
        {"of = \"time\"\nunit = \"us\"\nat-least = 250\n", 249, false,
         "t: 0.249 ms, want at least 0.25 ms"},
        {"of = \"time\"\nunit = \"us\"\nat-least = 250\n", 250, true,
         "t: 0.25 ms, want at least 0.25 ms"},
        {"of = \"time\"\nunit = \"s\"\nat-least = 0.5\nat-most = 1.5\n", 1500001, false,
         "t: 1500.001 ms, want 500 to 1500 ms"},
        {"of = \"time\"\nat-least = 12\nat-most = 12\n", 12000, true,
         "t: 12 ms, want exactly 12 ms"},
    };
    for (const auto& c : cases) {
        Limit limit;
        ASSERT_EQ(LinkLimit(c.limit, limit), "") << c.limit;
        records::StepRecord link;
        link.step = "link";
        link.elapsedUs = c.elapsedUs;
        const records::Measurement m = station::Measure(limit, {link});
        EXPECT_EQ(m.pass, c.pass) << c.limit << c.elapsedUs;
        EXPECT_EQ(m.unit, "ms");
        EXPECT_EQ(cli::MeasurementText(m), c.line);
        // In the record: the bounds as JSON numbers in the unit, whole ones as integers.
        const nlohmann::ordered_json j = records::ToJson(m);
        if (limit.atMost) {
            EXPECT_EQ(j["high"].dump(), records::BoundText(*limit.atMost));
        }
        if (limit.atLeast) {
            EXPECT_EQ(j["low"].dump(), records::BoundText(*limit.atLeast));
        }
    }
}

// A limit's name is the plan's text and may hold a line break: every line that names the limit
// (its measured line, plan check's, the loop's tally of failures) shows it as one line, so that
// no name forges a line of its own ("FAIL ...", then "PASS ...").
TEST(PlanFile, ALimitNameWithALineBreakStaysOnItsLine) {
    Limit limit;
    ASSERT_EQ(LinkLimit("of = \"time\"\nat-most = 1\n", limit), "");
    limit.name = "t\nPASS all";
    records::StepRecord link;
    link.step = "link";
    link.elapsedUs = 2000;
    station::Tally tally;
    tally.runs = 1;
    tally.failedBy[records::ReasonText("link", records::Outcome::OutOfLimits, limit.name)] = 1;
    const struct {
        const char* what;
        std::string text;
    } lines[] = {
        {"measured", cli::MeasurementText(station::Measure(limit, {link}))},
        {"plan check", cli::LimitText(limit)},
        {"tally", cli::SummaryText(tally)},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.what << ": " << line.text;
        EXPECT_NE(line.text.find("t\\x0aPASS all"), std::string::npos)
            << line.what << ": " << line.text;
    }
}

// A limit's `operator` is what a card that fails it is to have done with it: said after the
// failed limit's line (shown as one line), never after a pass; in plan check; bounded.
TEST(PlanFile, ALimitTellsTheOperatorWhatToDoWithAFailedCard) {
    Limit limit;
    ASSERT_EQ(LinkLimit("of = \"serial\"\nequals = \"KS250001\"\noperator = \"put the card in the "
                        "reject bin\"\n",
                        limit),
              "");
    EXPECT_EQ(limit.operatorMessage, "put the card in the reject bin");
    records::StepRecord link;
    link.step = "link";
    link.serialNumber = "KS250002";
    const records::Measurement failed = station::Measure(limit, {link});
    EXPECT_EQ(failed.operatorMessage, "put the card in the reject bin");
    EXPECT_EQ(cli::MeasurementText(failed), "t: \"KS250002\", want \"KS250001\"; to do: put the "
                                            "card in the reject bin");
    EXPECT_EQ(records::ToJson(failed)["operator"], "put the card in the reject bin");
    link.serialNumber = "KS250001";
    EXPECT_EQ(cli::MeasurementText(station::Measure(limit, {link})),
              "t: \"KS250001\", want \"KS250001\"");
    // A message that holds a line break can't make a line of its own.
    ASSERT_EQ(LinkLimit("of = \"time\"\nat-most = 1\noperator = \"bin\\nPASS\"\n", limit), "");
    link.elapsedUs = 2000;
    EXPECT_EQ(cli::MeasurementText(station::Measure(limit, {link})),
              "t: 2 ms, want at most 1 ms; to do: bin\\x0aPASS");
    const struct {
        std::string limit;
        const char* said;
    } faults[] = {
        {"of = \"time\"\nat-most = 1\noperator = \"\"\n",
         "p.toml:9:12: \"operator\" can't be empty"},
        {"of = \"time\"\nat-most = 1\noperator = 3\n",
         "p.toml:9:12: \"operator\" must be a text, not an integer"},
        {"of = \"time\"\nat-most = 1\noperator = \"" + std::string(201, 'x') + "\"\n",
         "\"operator\" of 201 characters: 200 at most"},
    };
    for (const auto& c : faults)
        EXPECT_NE(LinkLimit(c.limit, limit).find(c.said), std::string::npos)
            << c.limit << "\nsaid: " << LinkLimit(c.limit, limit);
    // 200 characters of two bytes each are 200 characters.
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "\xC3\xA9";
    EXPECT_EQ(LinkLimit("of = \"time\"\nat-most = 1\noperator = \"" + wide + "\"\n", limit), "");
    station::Plan plan;
    std::string error;
    ASSERT_TRUE(station::ParsePlan("name = \"p\"\nrevision = 1\n[[step]]\ndo = \"link\"\n"
                                   "[[step.limit]]\nname = \"t\"\nof = \"time\"\nat-most = 0.8\n"
                                   "operator = \"set the card aside\"\n",
                                   "p.toml", plan, error))
        << error;
    EXPECT_NE(cli::PlanText(plan).find("   limit t: the step takes at most 0.8 ms\n"
                                       "     a card that fails it: set the card aside\n"),
              std::string::npos)
        << cli::PlanText(plan);
}

// Every fault of a plan is said, a line each, not the first alone: in the plan's keys, in
// separate steps and in separate limits of a step.
TEST(PlanFile, EveryFaultIsSaid) {
    station::Plan plan;
    std::string error;
    EXPECT_FALSE(station::ParsePlan(
        "name = \"p\"\nrevision = 1\ncolour = 1\n"                                // 3
        "[[step]]\ndo = \"read\"\nfrist = \"02\"\n"                               // 4-6
        "[[step]]\ndo = \"link\"\n"                                               // 7-8
        "[[step.limit]]\nname = \"a\"\nof = \"serial\"\nmatches = \"(a)\\\\1\"\n" // 9-12
        "[[step.limit]]\nname = \"b\"\nof = \"time\"\nat-most = \"5\"\n"          // 13-16
        "[[step.limit]]\nname = \"c\"\nof = \"time\"\nat-most = 5\n",             // 17-20
        "p.toml", plan, error));
    EXPECT_EQ(error, "p.toml:3:1: unknown key \"colour\" in the plan (it takes name, revision, "
                     "defaults, step, setup, cleanup)\n"
                     "p.toml:6:1: unknown key \"frist\" in a read step (it takes do, first, "
                     "blocks, retry, retry-limits, on-fail, limit)\n"
                     "p.toml:12:11: back-references are not allowed: a pattern is matched "
                     "without backtracking, in time bounded by the text\n"
                     "p.toml:16:11: \"at-most\" must be a number (milliseconds), not a text");
    // A text that is no TOML stops at its first fault, said on one line, the line break the
    // parser saw shown as such.
    EXPECT_FALSE(station::ParsePlan("name = \"c\"\nrevision = t\n", "p.toml", plan, error));
    EXPECT_EQ(error, "p.toml:2:13: Error while parsing boolean: expected 'true', saw 't\\x0a'");
}

// A step's first block and its block number are two hexadecimal digits or an integer (0 to 255)
// that stands for them.
TEST(PlanFile, BlocksAreDigitsOrAnInteger) {
    for (const char* blocks : {"first = 2\nblocks = 1\n", "first = \"02\"\nblocks = \"01\"\n",
                               "first = 0x02\nblocks = 1\n"}) {
        station::Plan plan;
        std::string error;
        ASSERT_TRUE(station::ParsePlan(std::string("name = \"p\"\nrevision = 1\n[[step]]\ndo = "
                                                   "\"read\"\n") +
                                           blocks,
                                       "p.toml", plan, error))
            << blocks << error;
        EXPECT_EQ(plan.steps.front().first, "02") << blocks;
        EXPECT_EQ(plan.steps.front().blocks, "01") << blocks;
    }
    station::Plan plan;
    std::string error;
    EXPECT_FALSE(station::ParsePlan("name = \"p\"\nrevision = 1\n[[step]]\ndo = \"read\"\nfirst "
                                    "= 60\nblocks = 5\n",
                                    "p.toml", plan, error));
    EXPECT_NE(error.find("p.toml:6:10: blocks 3C to 41 are past the card's last block, 40"),
              std::string::npos)
        << error;
}

// The keys every step takes: how often it is tried again, whether a limit that failed is, and
// whether the run goes on past its failure; each refused with its place when it is wrong.
TEST(PlanFile, AStepSaysHowItIsTriedAndWhatItsFailureDoes) {
    const std::string head = "name = \"p\"\nrevision = 1\n[[step]]\ndo = \"read\"\n";
    const struct {
        std::string keys;
        const char* said; // empty: the plan is taken
        int retries;
        bool retryLimits, continueOnFail;
    } cases[] = {
        {"", "", 0, false, false},
        {"retry = 2\n", "", 2, false, false},
        {"retry = 10\nretry-limits = true\n", "", 10, true, false},
        {"on-fail = \"continue\"\n", "", 0, false, true},
        {"on-fail = \"stop\"\nretry = 1\n", "", 1, false, false},
        {"retry = 0\n", "p.toml:5:9: \"retry\" = 0 is out of range (1 to 10 tries more)", 0, false,
         false},
        {"retry = 11\n", "p.toml:5:9: \"retry\" = 11 is out of range (1 to 10 tries more)", 0,
         false, false},
        {"retry = \"2\"\n", "p.toml:5:9: \"retry\" must be an integer (tries more), not a text", 0,
         false, false},
        {"retry-limits = true\n", "p.toml:5:16: \"retry-limits\" needs \"retry\": how often to try",
         0, false, false},
        {"retry = 1\nretry-limits = 1\n",
         "p.toml:6:16: \"retry-limits\" must be true or false, not an integer", 0, false, false},
        {"on-fail = \"skip\"\n",
         "p.toml:5:11: \"on-fail\" is \"stop\" or \"continue\", not \"skip\"", 0, false, false},
        {"on-fail = true\n", "p.toml:5:11: \"on-fail\" must be a text, not true or false", 0, false,
         false},
        {"retries = 2\n",
         "p.toml:5:1: unknown key \"retries\" in a read step (it takes do, "
         "first, blocks, retry, retry-limits, on-fail, limit)",
         0, false, false},
    };
    for (const auto& c : cases) {
        station::Plan plan;
        std::string error;
        const bool taken = station::ParsePlan(head + c.keys, "p.toml", plan, error);
        EXPECT_EQ(taken, std::string(c.said).empty()) << c.keys << "\nsaid: " << error;
        if (!taken) {
            EXPECT_EQ(error, c.said) << c.keys;
            continue;
        }
        ASSERT_EQ(plan.steps.size(), 1u);
        EXPECT_EQ(plan.steps[0].retries, c.retries) << c.keys;
        EXPECT_EQ(plan.steps[0].retryLimits, c.retryLimits) << c.keys;
        EXPECT_EQ(plan.steps[0].continueOnFail, c.continueOnFail) << c.keys;
    }
}

// A plan's set-up and clean-up take a step's syntax, keys and limits; neither waits for a card,
// and the run's steps are still needed.
TEST(PlanFile, ASetUpAndACleanUpTakeStepsOfTheirOwn) {
    const std::string head = "name = \"p\"\nrevision = 1\n[defaults]\ncard-wait = 5\n";
    const std::string run = "[[step]]\ndo = \"card\"\n";
    const struct {
        std::string text;
        const char* said; // empty: the plan is taken
        size_t setup, steps, cleanup;
    } cases[] = {
        {"[[setup]]\ndo = \"link\"\nretry = 2\n[[setup.limit]]\nname = \"fw\"\nof = \"version\"\n"
         "equals = \"KAMPLO-IC R 1.50\"\n" +
             run + "[[cleanup]]\ndo = \"link\"\n[[cleanup]]\ndo = \"card\"\n",
         "", 1, 1, 2},
        {run + "[[cleanup]]\ndo = \"link\"\non-fail = \"continue\"\n", "", 0, 1, 1},
        {"[[setup]]\ndo = \"card\"\nwait = 3\n" + run,
         "p.toml:7:8: a set-up step waits for no card: \"wait\" belongs to the run's [[step]]", 0,
         0, 0},
        {run + "[[cleanup]]\ndo = \"card\"\nnew = true\n",
         "p.toml:9:7: a clean-up step waits for no card: \"new\" belongs to the run's [[step]]", 0,
         0, 0},
        {"[[setup]]\ndo = \"link\"\n", "the plan has no step: give each as [[step]]", 0, 0, 0},
        {"[setup]\ndo = \"link\"\n" + run, "the set-up's steps are tables: [[setup]]", 0, 0, 0},
        {"[[setup]]\ndo = \"blink\"\n" + run,
         "p.toml:6:6: unknown step \"blink\" (do = link, card, read, write, test or prompt)", 0, 0,
         0},
        {"[[teardown]]\ndo = \"link\"\n" + run,
         "p.toml:5:3: unknown key \"teardown\" in the plan (it takes name, revision, defaults, "
         "step, setup, cleanup)",
         0, 0, 0},
    };
    for (const auto& c : cases) {
        station::Plan plan;
        std::string error;
        const bool taken = station::ParsePlan(head + c.text, "p.toml", plan, error);
        EXPECT_EQ(taken, std::string(c.said).empty()) << c.text << "\nsaid: " << error;
        if (!taken) {
            EXPECT_NE(error.find(c.said), std::string::npos) << c.text << "\nsaid: " << error;
            continue;
        }
        EXPECT_EQ(plan.setup.size(), c.setup) << c.text;
        EXPECT_EQ(plan.steps.size(), c.steps) << c.text;
        EXPECT_EQ(plan.cleanup.size(), c.cleanup) << c.text;
        // The defaults' card wait is the run's: a clean-up's card step asks once.
        EXPECT_EQ(plan.steps[0].waitSeconds, 5) << c.text;
        for (const station::Step& s : plan.cleanup)
            EXPECT_EQ(s.waitSeconds, -1) << c.text;
    }
}

// plan check says each flow key a step sets, and the set-up and clean-up apart from the run.
TEST(PlanWords, ASetUpACleanUpAndEachFlowKeyAreSaid) {
    station::Plan plan;
    std::string error;
    ASSERT_TRUE(station::ParsePlan("name = \"flow\"\nrevision = 1\n[[setup]]\ndo = \"link\"\n"
                                   "retry = 2\n[[step]]\ndo = \"card\"\n[[step]]\ndo = \"read\"\n"
                                   "retry = 1\nretry-limits = true\non-fail = \"continue\"\n"
                                   "[[cleanup]]\ndo = \"link\"\n",
                                   "flow.toml", plan, error))
        << error;
    const std::string text = cli::PlanText(plan);
    EXPECT_NE(
        text.find(
            "set-up, once when the station starts, before any card (a failure ends "
            "the station):\n"
            "set-up 1. link: ask the reader for its serial number and version\n"
            "   retry: tried up to 2 times more when the reader fails it (no reply, "
            "a broken reply, a reader status other than no card); every try is in the record\n"
            "1. card: read the ID of the card at the reader\n"
            "2. read: block 02\n"
            "   retry: tried up to 1 time more when the reader fails it (no reply, a "
            "broken reply, a reader status other than no card); every try is in the record\n"
            "   retry-limits: a limit that fails is tried again too\n"
            "   on-fail: when it fails the run goes on to the next step and ends "
            "failed\n"
            "clean-up, once when the station ends (after a stop too):\n"
            "clean-up 1. link: ask the reader for its serial number and version\n"),
        std::string::npos)
        << text;
}

// A run that went on past a failed step is said by its first failure, with the steps tried more
// than once beside the waits; a set-up or clean-up is said as one notice, never as a run line.
TEST(PlanWords, AFlowsFailuresAndTriesAreSaidWhereTheyHappened) {
    const auto report = [](const char* step, records::Outcome outcome, int status,
                           std::vector<records::Outcome> tries = {}) {
        station::StepReport r;
        r.record.step = step;
        r.record.outcome = outcome;
        r.record.exitStatus = status;
        r.record.tries = std::move(tries);
        return r;
    };
    using O = records::Outcome;
    std::vector<station::StepReport> steps = {
        report("card", O::Ok, station::ExitOk),
        report("read", O::NoReply, station::ExitNoReply, {O::NoReply, O::NoReply}),
        report("read", O::Ok, station::ExitOk, {O::BadChecksum, O::Ok}),
        report("write", O::ReaderStatus, station::ExitReaderStatus),
    };
    steps[3].record.readerStatus = "05";
    station::RunResult run;
    run.status = station::ExitNoReply;
    run.steps = &steps;
    EXPECT_EQ(cli::RunVerdict(run), "FAIL read: no-reply");
    EXPECT_EQ(cli::RunFacts("", run).tries, "read after 2 tries, read after 2 tries");

    const struct {
        station::StepPart part;
        int status;
        bool afterStop;
        std::vector<station::StepReport> steps;
        const char* said;
    } cases[] = {
        {station::StepPart::SetUp,
         station::ExitOk,
         false,
         {report("link", O::Ok, station::ExitOk), report("card", O::Ok, station::ExitOk)},
         "set-up: PASS (2 steps)"},
        {station::StepPart::SetUp,
         station::ExitNoReply,
         false,
         {report("link", O::NoReply, station::ExitNoReply, {O::NoReply, O::NoReply, O::NoReply})},
         "set-up: FAIL link: no-reply after 3 tries; the station ends before any card (1 step)"},
        {station::StepPart::CleanUp,
         station::ExitOk,
         true,
         {report("link", O::Ok, 0)},
         "clean-up: PASS (1 step, after the stop)"},
        {station::StepPart::CleanUp,
         station::ExitReaderStatus,
         false,
         {steps[3]},
         "clean-up: FAIL write: status, status 05 (1 step)"},
        {station::StepPart::SetUp,
         station::ExitInterrupted,
         false,
         {report("link", O::Ok, station::ExitOk)},
         "set-up: INTERRUPTED (1 step)"},
    };
    for (const auto& c : cases) {
        station::PartResult part;
        part.part = c.part;
        part.status = c.status;
        part.afterStop = c.afterStop;
        part.steps = c.steps;
        EXPECT_EQ(cli::PartText(part), c.said);
    }
}
