/*
 * Checks the reader's commands from the bottom up: cutting text out of a reply, joining a request
 * from its letter and parameters, then whole operations over a scripted port. In the fixture, the
 * carriage return that ends a request releases one scripted reply, which the operation parses into
 * its result. A test therefore fills the reply list before it calls an operation, and an empty
 * list stands for a reader that stays silent.
 */
#include "link/ReaderLink.h"
#include "support/Frames.h"
#include "support/ScriptedLink.h"

#include <gtest/gtest.h>

using namespace ReaderLink;
using namespace testing_support;

namespace {

// Out-of-range positions give an empty text, where std::string::substr would throw for offset 9 in
// seven characters and would take a count of -4 as a huge one. A count past the end is cut short:
// 10 characters from offset 5 of ABCDEFG give FG.
TEST(TakeText, CopiesWhatThereIsAndNeverMore) {
    struct Case {
        std::string text;
        int offset, count;
        std::string taken;
    } cases[] = {
        {"ABCDEFG", 2, 3, "CDE"}, {"ABCDEFG", 5, 10, "FG"}, {"ABCDEFG", 7, 1, ""},
        {"ABCDEFG", 9, 2, ""},    {"ABCDEFG", 0, 0, ""},    {"ABCDEFG", 1, -4, ""},
        {"", 0, 5, ""},           {"ABC", -1, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TakeText(c.text, c.offset, c.count), c.taken)
            << c.text << " @" << c.offset << " #" << c.count;
}

TEST(Requests, AreTheLetterAndTheParametersJoined) {
    EXPECT_EQ(SerialNumberRequest(), "S");
    EXPECT_EQ(VersionRequest(), "V");
    EXPECT_EQ(CardIdRequest(), "G");
    const std::string id = "0123456789ABCDEF";
    EXPECT_EQ(ReadBlocksRequest(id, "02", "00"), "H0123456789ABCDEF0200");
    // One letter, 16 digits of ID and two parameters of two digits: 1 + 16 + 2 + 2 = 21. An empty
    // ID is simply left out, with no padding in its place.
    EXPECT_EQ(ReadBlocksRequest(id, "02", "00").size(), 21u);
    EXPECT_EQ(ReadBlocksRequest("", "10", "04"), "H1004");
    EXPECT_EQ(WriteBlocksRequest(id, "02", "01", "12345678"), "I0123456789ABCDEF020112345678");
}

// The reader answers each request with the next scripted reply, or with silence.
class ReaderOperations : public ScriptedLinkTest {
protected:
    void SetUp() override {
        ScriptedLinkTest::SetUp();
        opener.devices[ComName(1)] = {};
        // A fatal failure here leaves SetUp before opener.last is used, and googletest then skips
        // the test body.
        ASSERT_TRUE(OpenPort(1, "115200,n,8,1"));
        opener.last->onWrite = [this](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
            // The comparison is with the whole write, so the carriage return has to arrive as a
            // write of its own to release a reply.
            if (bytes == std::vector<uint8_t>{0x0D} && !replies.empty()) {
                port.Arrive(replies.front(), port.Now() + 2);
                // Each reply is served once; when the list runs out, later requests meet silence.
                replies.erase(replies.begin());
            }
        };
    }
    // The log gathers all that was written since the port was opened, so the last 0x01 start byte
    // marks where the newest request begins. At least one request must have been written: without
    // a start byte, substr throws.
    std::string LastRequest() {
        const std::vector<uint8_t>& w = opener.log.written;
        std::string all(w.begin(), w.end());
        size_t start = all.rfind('\x01');
        return all.substr(start);
    }

    std::vector<std::string> replies;
};

TEST_F(ReaderOperations, SerialNumberNeedsAThirteenByteReply) {
    std::string serial;
    replies = {MakeReply("s12345678")};
    // Framing adds four bytes to the nine of the body: the start byte, two checksum digits and the
    // carriage return.
    ASSERT_EQ(MakeReply("s12345678").size(), 13u);
    EXPECT_TRUE(ReadSerialNumber(serial));
    EXPECT_EQ(serial, "12345678");
    EXPECT_EQ(LastRequest(), MakeRequest("S"));

    // Emptied so that the last check shows that neither refused reply wrote to it.
    serial.clear();
    replies = {MakeReply("s123456789")}; // 14 bytes, otherwise valid
    EXPECT_FALSE(ReadSerialNumber(serial));
    replies = {MakeReply("s1234567")}; // 12 bytes
    EXPECT_FALSE(ReadSerialNumber(serial));
    EXPECT_EQ(serial, "");
}

// The text is taken from index 2, past the start byte and the letter, without regard to where the
// body ends. A bare "v" makes a five-byte reply, of which only three characters are left to take.
TEST_F(ReaderOperations, VersionIsSixteenCharactersWhateverTheReplyLength) {
    struct Case {
        std::string body, version;
    } cases[] = {
        {"vKAMPLO-READ 1.50", "KAMPLO-READ 1.50"},
        {"vKAMPLO-READ 1.50 extra", "KAMPLO-READ 1.50"},
        // 19 bytes: 14 body characters and then the two checksum digits
        {"v14-characters!", "14-characters!" + MakeReply("v14-characters!").substr(16, 2)},
        {"v", MakeReply("v").substr(2)}, // digits and the CR
    };
    for (const Case& c : cases) {
        replies = {MakeReply(c.body)};
        std::string version;
        EXPECT_TRUE(ReadVersion(version)) << c.body;
        EXPECT_EQ(version, c.version) << c.body;
    }
    // The loop has used up its replies, so this call gets none and must leave the caller's text
    // alone.
    std::string version = "unchanged";
    EXPECT_FALSE(ReadVersion(version)); // silence
    EXPECT_EQ(version, "unchanged");
}

TEST_F(ReaderOperations, CardIsA27ByteReplyWithStatus00) {
    struct Case {
        std::string body;
        CardAnswer answer;
        std::string id;
    } cases[] = {
        {"g00xxxx0123456789ABCDEF", CardAnswer::Card, "0123456789ABCDEF"},
        {"g01xxxx0123456789ABCDEF", CardAnswer::NoCard, ""},
        {"g00xxxx0123456789ABCDEF01", CardAnswer::NoCard, ""}, // 29 bytes
        {"g02", CardAnswer::NoCard, ""},
    };
    // The body is 1 letter, 2 status digits, 4 more characters and 16 of ID, 23 in all; the
    // frame's four bytes make 27.
    ASSERT_EQ(MakeReply(cases[0].body).size(), 27u);
    for (const Case& c : cases) {
        replies = {MakeReply(c.body)};
        std::string id;
        EXPECT_EQ(ReadCardId(id), c.answer) << c.body;
        EXPECT_EQ(id, c.id) << c.body;
    }
    std::string id;
    // Silence is told apart from a reply that reports no card.
    EXPECT_EQ(ReadCardId(id), CardAnswer::NoReply);
}

// Six bytes stand before the data and three after it, so the count is the reply's length less 9:
// the first case has 17 bytes and gives 8 characters.
TEST_F(ReaderOperations, ReadTakesTheDataBetweenHeaderAndChecksum) {
    struct Case {
        std::string body;
        bool ok;
        std::string data;
    } cases[] = {
        {"h00xx12345678", true, "12345678"},
        {"h00xx", true, ""}, // 9 bytes: success with no data
        {"h00x", true, ""},  // shorter still: the count goes negative, the data stays empty
        {"h01xx12345678", false, ""},
    };
    for (const Case& c : cases) {
        replies = {MakeReply(c.body)};
        std::string data;
        EXPECT_EQ(ReadBlocks("0123456789ABCDEF", "02", "01", data), c.ok) << c.body;
        EXPECT_EQ(data, c.data) << c.body;
        EXPECT_EQ(LastRequest(), MakeRequest("H0123456789ABCDEF0201"));
    }
}

// A status other than 00 is a failed write even though the reply itself is well formed.
TEST_F(ReaderOperations, WriteSucceedsOnStatus00Only) {
    replies = {MakeReply("i00")};
    EXPECT_TRUE(WriteBlocks("0123456789ABCDEF", "02", "00", "CAFE"));
    EXPECT_EQ(LastRequest(), MakeRequest("I0123456789ABCDEF0200CAFE"));
    replies = {MakeReply("i0F")};
    EXPECT_FALSE(WriteBlocks("0123456789ABCDEF", "02", "00", "CAFE"));
    EXPECT_FALSE(WriteBlocks("", "02", "00", std::string(300, 'A'))) << "too long to send";
}

} // namespace
