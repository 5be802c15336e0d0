// The registry file on Linux: what it reads (our REGEDIT4, Windows' own exports) and what it
// refuses, which it then never overwrites.
#include "vcl/RegFile.h"

#include <gtest/gtest.h>

using vcl::RegFile;
using vcl::RegFileValue;

namespace {

// Puts a byte order mark in front and widens each character to two bytes, the second being zero.
// "S" (0x53) becomes 53 00 in little-endian and 00 53 in big-endian. This holds for ASCII alone,
// where the high byte is zero.
std::string Utf16(const std::string& ascii, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        out += littleEndian ? c : '\0';
        out += littleEndian ? '\0' : c;
    }
    return out;
}

const char* const Key = "HKEY_LOCAL_MACHINE\\Software\\LOBEN\\KAMPLO_Test";

} // namespace

// The same value is read from different headers, encodings and line ends, then looked up in one
// fixed spelling.
TEST(RegistryFile, ReadsOurFilesAndWindowsExports) {
    // Starts with a line break because it is appended straight to a header, whose line it has to
    // end.
    const std::string body = "\r\n[HKEY_LOCAL_MACHINE\\Software\\LOBEN\\KAMPLO_Test]\r\n"
                             "\"ScanCommNo\"=dword:00000005\r\n";
    struct Case {
        const char* what;
        std::string text;
        uint32_t value;
    } cases[] = {
        {"REGEDIT4", "REGEDIT4" + body, 5},
        {"version 5, UTF-16 little-endian",
         Utf16("Windows Registry Editor Version 5.00" + body, true), 5},
        {"version 5, UTF-16 big-endian",
         Utf16("Windows Registry Editor Version 5.00" + body, false), 5},
        {"version 5, UTF-8 with a mark", "\xEF\xBB\xBFWindows Registry Editor Version 5.00" + body,
         5},
        {"a short dword", "REGEDIT4\n[" + std::string(Key) + "]\n\"ScanCommNo\"=dword:5\n", 5},
        {"a name in another case", "REGEDIT4\n[" + std::string(Key) + "]\n\"scancommno\"=dword:3\n",
         3},
    };
    for (const Case& c : cases) {
        RegFile file;
        std::string error;
        // Stops the test at the first file that isn't read, since the steps below need a parsed
        // key.
        ASSERT_TRUE(file.Parse(c.text, error)) << c.what << ": " << error;
        vcl::RegFileKey* key = file.FindKey(Key);
        ASSERT_NE(key, nullptr) << c.what;
        // One row holds the name as "scancommno", so finding it here shows that the lookup ignores
        // case.
        RegFileValue* v = key->Find("ScanCommNo");
        ASSERT_NE(v, nullptr) << c.what;
        EXPECT_EQ(v->type, RegFileValue::Type::Dword) << c.what;
        EXPECT_EQ(v->dword, c.value) << c.what;
        // The nine characters are the header and its line feed: the output has this form even when
        // the input was UTF-16 or had CR LF line ends.
        EXPECT_EQ(file.Format().compare(0, 9, "REGEDIT4\n"), 0) << "written back as REGEDIT4";
    }
}

// The rows are a missing header, a dword without digits, a dword of nine digits (more than 32 bits
// hold) and a value before any key. Lines are counted from 1 with the header as the first.
TEST(RegistryFile, RefusesWhatItCannotReadAndSaysWhere) {
    struct Case {
        std::string text;
        const char* where;
    } cases[] = {
        {"hello\n", "line 1"},
        {"REGEDIT4\n[" + std::string(Key) + "]\n\"ScanCommNo\"=dword:\n", "line 3"},
        {"REGEDIT4\n[" + std::string(Key) + "]\n\"ScanCommNo\"=dword:123456789\n", "line 3"},
        {"REGEDIT4\n\"ScanCommNo\"=dword:00000001\n", "line 2"},
    };
    for (const Case& c : cases) {
        RegFile file;
        std::string error;
        EXPECT_FALSE(file.Parse(c.text, error)) << c.text;
        // Compares the start of the message alone, so the wording after the line number is free to
        // change.
        EXPECT_EQ(error.compare(0, std::string(c.where).size(), c.where), 0) << error;
    }
}

// The names are distinct, so the count must be exactly 8000, and the last one written must be the
// last one stored.
TEST(RegistryFile, ManyValuesAreAllFoundAndKeptInOrder) {
    std::string text = "REGEDIT4\n[" + std::string(Key) + "]\n";
    for (int i = 0; i < 8000; ++i)
        text += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    RegFile file;
    std::string error;
    ASSERT_TRUE(file.Parse(text, error)) << error;
    vcl::RegFileKey* key = file.FindKey(Key);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->values.size(), 8000u);
    EXPECT_EQ(key->values[7999].name, "v7999");
    // Stored as "v4321" and looked up with a capital; its value is 4321 % 10 = 1.
    ASSERT_NE(key->Find("V4321"), nullptr);
    EXPECT_EQ(key->Find("V4321")->dword, 1u);
}

// Whatever it reads, it writes so that reading it again gives the same file: a string can't be
// continued on the next line, and backslashes or CRs on the last line continue nothing.
TEST(RegistryFile, WhatItReadsItWritesBackReadably) {
    const std::string key = "REGEDIT4\n[" + std::string(Key) + "]\n";
    // In turn: a hex list continued by a backslash at the line's end, two backslashes at the end
    // of the file, CRs and a backslash there, and surplus CRs before a line feed with another
    // value after it.
    const std::string cases[] = {
        key + "\"Bin\"=hex:01,02,\\\n  03,04\n",
        key + "\"Bin\"=hex:01,02\\\\",
        key + "\"Bin\"=hex:01,02\r\r\\",
        key + "\"Bin\"=hex:01\r\r\r\n\"Next\"=dword:1\n",
    };
    for (const std::string& text : cases) {
        RegFile file;
        std::string error;
        ASSERT_TRUE(file.Parse(text, error)) << text << ": " << error;
        const std::string written = file.Format();
        RegFile again;
        ASSERT_TRUE(again.Parse(written, error)) << written << ": " << error;
        // The second output is compared with the first, not with the input, because writing may
        // tidy the layout; from then on the text has to stay the same.
        EXPECT_EQ(again.Format(), written) << text;
    }
    RegFile file;
    std::string error;
    // The backslash here stands inside the quotes, directly before the line break, unlike the hex
    // list above, where it continues the value.
    EXPECT_FALSE(file.Parse(key + "\"Name\"=\"abc\\\ndef\"\n", error)) << "a continued string";
}
