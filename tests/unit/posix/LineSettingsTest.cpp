/*
 * Checks how ParseLineSettings turns text into line settings, in the short comma form and in the
 * key=value form. Accepted texts are compared part by part, a text naming one part must leave
 * others unset, and malformed texts must make the parser return false.
 */
#include "platform/posix/LineSettings.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(LineSettingsText, BothModeFormsParse) {
    // Parity letters count in either case, a fifth comma field of x or p picks the flow control,
    // and a leading "COM3:" is passed over.
    struct Case {
        const char* text;
        uint32_t baud;
        Parity parity;
        int data;
        StopBits stop;
        FlowControl flow;
    } cases[] = {
        {"115200,n,8,1", 115200, Parity::None, 8, StopBits::One, FlowControl::None},
        {"9600,E,7,2", 9600, Parity::Even, 7, StopBits::Two, FlowControl::None},
        {"1200,o,5,1.5,x", 1200, Parity::Odd, 5, StopBits::OnePointFive, FlowControl::XonXoff},
        {"19200,m,6,1,p", 19200, Parity::Mark, 6, StopBits::One, FlowControl::Hardware},
        {"baud=115200 parity=N data=8 stop=1", 115200, Parity::None, 8, StopBits::One,
         FlowControl::None},
        {"COM3: baud=57600 parity=s data=8 stop=2 octs=on", 57600, Parity::Space, 8, StopBits::Two,
         FlowControl::Hardware},
    };
    for (const Case& c : cases) {
        LineSettings s;
        ASSERT_TRUE(ParseLineSettings(c.text, s)) << c.text;
        EXPECT_EQ(s.baud, c.baud) << c.text;
        EXPECT_EQ(s.parity, c.parity) << c.text;
        EXPECT_EQ(s.dataBits, c.data) << c.text;
        EXPECT_EQ(s.stopBits, c.stop) << c.text;
        EXPECT_EQ(s.flow, c.flow) << c.text;
    }
}

TEST(LineSettingsText, OnlyNamedPartsAreSet) {
    LineSettings s;
    // Unset parts must stay distinguishable from defaults, so a caller can tell what the text
    // really said.
    ASSERT_TRUE(ParseLineSettings("baud=4800", s));
    EXPECT_EQ(s.baud, 4800u);
    EXPECT_FALSE(s.parity.has_value());
    EXPECT_FALSE(s.dataBits.has_value());
    EXPECT_FALSE(s.stopBits.has_value());
}

TEST(LineSettingsText, MalformedTextsAreRefused) {
    // Among these are a data size of 9, an unknown key, a zero baud rate and the two forms mixed
    // in one text.
    for (const char* text : {"", "fast", "115200,q,8,1", "115200,n,9,1", "115200,n,8,3",
                             "115200,n,8,1,z", "baud=", "baud=12x", "parity=n speed=9",
                             "115200,n,8,1 baud=9600", "0,n,8,1", "1,2,3,4,5,6"})
        EXPECT_FALSE([&] {
            LineSettings s;
            return ParseLineSettings(text, s);
        }()) << text;
}
