/*
 * Pins down the checksum and the framing of the serial protocol with byte values worked out by
 * hand. A frame is a start byte (0x01 for a request, 0x02 for a reply), the text, two upper-case
 * hex digits and a CR. The digits are the XOR of the start byte and the text. The tests build up
 * from the checksum and its digits to the check of a reply, and end with whole frames made and
 * parsed.
 */
#include "link/ReaderLink.h"

#include <gtest/gtest.h>
#include <string>

using namespace ReaderLink;

namespace {

// Takes the text without its start byte, which ComputeChecksum brings in as its seed: "S" is 0x53,
// and 0x53 ^ 0x01 = 0x52, so the result is "52".
std::string RequestChecksumDigits(const std::string& text) {
    uint8_t c = ComputeChecksum(reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int>(text.size()));
    HexPair p = ByteToHexPair(c);
    return {static_cast<char>(p.high), static_cast<char>(p.low)};
}

// Passes the complete frame, from the start byte to the CR, with its length taken from the string
// so that a zero byte wouldn't cut it short.
bool Verify(const std::string& frame) {
    return VerifyReplyChecksum(reinterpret_cast<const uint8_t*>(frame.data()),
                               static_cast<int>(frame.size()));
}

} // namespace

TEST(RequestChecksum, WorkedValuesIncludeTheSeed) {
    struct Case {
        std::string text, digits;
    } cases[] = {
        {"S", "52"}, {"V", "57"}, {"G", "46"}, {"AB", "02"}, // 0x41 ^ 0x42 = 0x03, seeded with 0x01
        {"", "01"},                                          // nothing but the seed
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestChecksumDigits(c.text), c.digits) << c.text;
}

// 0x09 and 0x0A sit on either side of the step from digits to letters, and 0x0A against 0xA0 would
// show up exchanged halves.
TEST(HexPair, UpperCaseDigitsHighNibbleFirst) {
    struct Case {
        uint8_t value;
        char high, low;
    } cases[] = {{0x00, '0', '0'}, {0x09, '0', '9'}, {0x0A, '0', 'A'}, {0x5F, '5', 'F'},
                 {0xA0, 'A', '0'}, {0xFF, 'F', 'F'}, {0x3C, '3', 'C'}};
    for (const Case& c : cases) {
        HexPair p = ByteToHexPair(c.value);
        // The cast prints the byte as a number; a uint8_t would be printed as a character.
        EXPECT_EQ(p.high, c.high) << int(c.value);
        EXPECT_EQ(p.low, c.low) << int(c.value);
    }
}

TEST(ReplyChecksum, AcceptsOnlyTheRightDigits) {
    // The literals are split after the start byte because a hex escape takes in every hex digit
    // that follows: joined, \x02 and "02" would be read as one escape.
    struct Case {
        std::string frame;
        bool accepted;
        const char* why;
    } cases[] = {
        {std::string("\x02"
                     "02\r"),
         true, "shortest valid reply: the XOR of the 0x02 alone"},
        {std::string("\x02"
                     "A43\r"),
         true, "0x02 ^ 0x41 = 0x43"},
        {std::string("\x02"
                     "AB01\r"),
         true, "0x02 ^ 0x41 ^ 0x42 = 0x01"},
        {std::string("\x02"
                     "Z58\r"),
         true, "0x02 ^ 0x5A = 0x58"},
        {std::string("\x02"
                     "\r"),
         false, "two bytes"},
        {std::string("\x02"
                     "A\r"),
         false, "three bytes"},
        {std::string("\x02"
                     "B43\r"),
         false, "a body byte changed"},
        {std::string("\x02"
                     "AB10\r"),
         false, "digits swapped"},
        {std::string("\x02"
                     "A4\r\r"),
         false, "CR where a digit belongs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Verify(c.frame), c.accepted) << c.why;
}

TEST(ReplyChecksum, LowerCaseAndSwappedDigitsFail) {
    // The body 0x08 gives the XOR 0x0A, whose digits hold a letter.
    std::string good = std::string("\x02\x08") + "0A\r";
    // The frame must pass as it stands, so that the refusals below can come from the changed
    // digits alone.
    ASSERT_TRUE(Verify(good));
    EXPECT_FALSE(Verify(std::string("\x02\x08") + "0a\r")) << "lower-case digit";
    EXPECT_FALSE(Verify(std::string("\x02\x08") + "A0\r")) << "digits swapped";
    // Swapping two equal digits changes nothing: 0x02 ^ 0x31 = 0x33.
    EXPECT_TRUE(Verify(std::string("\x02\x31") + "33\r"));
}

// Start byte, two digits and CR make four bytes, the least a reply can have. The length is a
// signed int, so a negative one is tried too.
TEST(ReplyChecksum, ShortLengthsReadNothingOutsideTheFrame) {
    // A length below 4 must not look at the buffer at all, so a null buffer is safe.
    for (int length : {-5, 0, 1, 2, 3})
        EXPECT_FALSE(VerifyReplyChecksum(nullptr, length)) << length;
}

TEST(Frames, RequestFramesMatchTheWorkedBytes) {
    EXPECT_EQ(RequestFrame("S"), std::string("\x01S52\r"));
    EXPECT_EQ(RequestFrame("AB"), std::string("\x01"
                                              "AB02\r"));
    EXPECT_EQ(ReplyFrame(""), std::string("\x02"
                                          "02\r"));
    // Among the refused frames are one whose digits are off by one (53 for 52), one with the start
    // byte of a reply and one with a single digit. An empty text is a valid request, its digits
    // being the seed itself.
    struct Case {
        std::string frame;
        bool parsed;
        std::string text;
    } cases[] = {
        {std::string("\x01"
                     "AB02\r"),
         true, "AB"},
        {std::string("\x01"
                     "S52\r"),
         true, "S"},
        {std::string("\x01"
                     "01\r"),
         true, ""},
        {std::string("\x01"
                     "S53\r"),
         false, ""},
        {std::string("\x01"
                     "Gf4\r"),
         false, ""},
        {std::string("\x02"
                     "S52\r"),
         false, ""},
        {std::string("\x01"
                     "S5\r"),
         false, ""},
    };
    for (const Case& c : cases) {
        // Starts empty for each frame, so the comparison below also shows that a refused frame
        // hands back no text.
        std::string text;
        EXPECT_EQ(ParseRequestFrame(c.frame, text), c.parsed) << c.frame;
        EXPECT_EQ(text, c.text) << c.frame;
    }
}
