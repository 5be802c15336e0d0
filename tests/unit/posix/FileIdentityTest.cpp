// What the output guard compares: two names are one file by identity (a link, a hard link, a
// folder reached two ways) or, for a name still to be made, by the place it would be made at;
// a link's target is what is written; a replacement's temporaries are told by their name.
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "support/TempConfigHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::FileIdentity;

TEST(FileIdentity, NamesOfOneFileAreOneFileHoweverSpelled) {
    testing_support::TempConfigHome home;
    const std::string d = home.Path();
    std::ofstream(d + "/file") << "x\n";
    std::ofstream(d + "/other") << "y\n";
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink((d + "/file").c_str(), (d + "/link").c_str()), 0);
    ASSERT_EQ(symlink("new", (d + "/to-new").c_str()), 0);
    ASSERT_EQ(symlink(d.c_str(), (d + "/sub/up").c_str()), 0);
    ASSERT_EQ(link((d + "/file").c_str(), (d + "/hard").c_str()), 0);
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {d + "/file", d + "/link", true},        {d + "/file", d + "/hard", true},
        {d + "/file", d + "/sub/../file", true}, {d + "/file", d + "/sub/up/file", true},
        {d + "/new", d + "/to-new", true},     // a link to a name still to be made
        {d + "/new", d + "/sub/up/new", true}, // a new name in a folder reached two ways
        {d + "/new", d + "/sub/../new", true},   {d + "/file", d + "/other", false},
        {d + "/new", d + "/newer", false},       {d + "/file", d + "/file.sent", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SameFile(platform::IdentifyFile(c.a), platform::IdentifyFile(c.b)),
                  c.same)
            << c.a << " and " << c.b;
}

TEST(FileIdentity, KindsAndWhatALinkWritesThrough) {
    testing_support::TempConfigHome home;
    const std::string d = home.Path();
    std::ofstream(d + "/file") << "x\n";
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("missing", (d + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink((d + "/fifo").c_str(), (d + "/to-fifo").c_str()), 0);
    using Kind = FileIdentity::Kind;
    const struct {
        std::string path;
        Kind kind;
        std::string writeThrough;
    } cases[] = {
        {d + "/file", Kind::Regular, d + "/file"},
        {d + "/missing", Kind::Missing, d + "/missing"},
        {d + "/dangling", Kind::Missing, d + "/missing"},
        {d + "/fifo", Kind::Fifo, d + "/fifo"},
        {d + "/to-fifo", Kind::Fifo, d + "/fifo"},
        {d, Kind::Folder, d},
        {"/dev/null", Kind::Device, "/dev/null"},
        {d + "/no-folder/file", Kind::Missing, d + "/no-folder/file"},
    };
    for (const auto& c : cases) {
        const FileIdentity identity = platform::IdentifyFile(c.path);
        EXPECT_EQ(identity.kind, c.kind) << c.path;
        EXPECT_EQ(identity.writeThrough, c.writeThrough) << c.path;
    }
}

TEST(FileIdentity, AReplacementsTemporaryIsToldByItsName) {
    const struct {
        std::string name;
        bool temporary;
    } cases[] = {
        {"/j/records.jsonl.sent.tmp-AbC123", true},   {"/j/records.jsonl.sent.tmp-AbC12", false},
        {"/j/records.jsonl.sent.tmp-AbC1234", false}, {"/j/records.jsonl.sent", false},
        {"/k/records.jsonl.sent.tmp-AbC123", false},  {"/j/records.jsonl.torn.tmp-AbC123", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsReplacementTemporary(c.name, "/j/records.jsonl.sent"), c.temporary)
            << c.name;
}

} // namespace
