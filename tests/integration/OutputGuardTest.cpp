// The output guard through the tool: no file it writes (the report page, a run page, the log,
// the journal, the sent mark, the torn tail) is one of its own files, whatever the command
// reads: every journal the settings name and the files beside them, the plan, the profile, the
// log; nor a device, a FIFO or a folder. A new file, a link to one and an ordinary file still
// take what is written.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/JsonLines.h"
#include "support/Stopwatch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::CliRun;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a file is to the tool: a writer may write over its own kind (the journal a run keeps
// may be the default one), never over another.
enum class Kind { Journal, SentMark, TornTail, Temporary, Plan, Profile, Log, Page, NotAFile };

class OutputGuard : public testing_support::CliFixture {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        ASSERT_EQ(
            std::system(
                ("mkdir -p " + data_ + "/kamplo-ic " + home_ + "/kamplo-ic " + folder_).c_str()),
            0);
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        {
            auto sim = StartSim();
            ASSERT_EQ(Command("-p3 --record " + journal_ + " link").status, 0);
        }
        const auto records = testing_support::JsonLinesInFile(journal_);
        ASSERT_EQ(records.size(), 1u);
        runId_ = records[0]["runId"].get<std::string>();
        for (const std::string& copy : {defaultJournal_, profileJournal_, sectionJournal_})
            std::ofstream(copy) << Contents(journal_);
        std::ofstream(log_) << "2026-12-16T09:41:07.123Z record " << runId_ << "\n";
        std::ofstream(plan_) << "[plan]\nname = \"guarded\"\n";
        std::ofstream(profile_) << "record = " << profileJournal_ << "\nplan = " << plan_
                                << "\nlog = " << log_ << "\n[line-2]\nrecord = " << sectionJournal_
                                << "\n";
    }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }

    // The files the tool keeps or reads, as they are now.
    std::map<std::string, std::string> Kept() const {
        std::map<std::string, std::string> kept;
        for (const std::string& file :
             {journal_, defaultJournal_, profileJournal_, sectionJournal_, plan_, profile_, log_})
            kept[file] = Contents(file);
        return kept;
    }

    const std::string data_ = home_ + "/data";
    const std::string defaultJournal_ = data_ + "/kamplo-ic/records.jsonl";
    const std::string journal_ = home_ + "/records.jsonl";
    const std::string profileJournal_ = home_ + "/profile.jsonl";
    const std::string sectionJournal_ = home_ + "/line-2.jsonl"; // a section the run does not take
    const std::string plan_ = home_ + "/plan.toml";
    const std::string profile_ = home_ + "/kamplo-ic/config";
    const std::string log_ = home_ + "/station.log";
    const std::string fifo_ = home_ + "/fifo", folder_ = home_ + "/folder";
    std::string runId_;
};

// A writer: the command that writes `target`, and what the journal it uses is called.
struct Writer {
    std::string name;
    Kind kind;
    std::string journalIs; // empty: the journal is the target itself
    std::string thing;     // what it asks a file of its own for
    // A file kept beside the writer's journal, aimed by a link: a refusal may name it, the one
    // file under its other name.
    std::string itself;
    std::function<std::string(const std::string& target)> command;
};

// No file the tool writes is one of its own, a device, a FIFO or a folder: each writer against
// each such target is refused with status 2 and why, and leaves every file as it was.
TEST_F(OutputGuard, NoWriterReplacesAFileOfTheToolsOwn) {
    const std::string sentJournal = home_ + "/sending.jsonl", tornJournal = home_ + "/torn.jsonl";
    std::ofstream(sentJournal) << Contents(journal_);
    // The files beside a journal are named after it: they are aimed by a link.
    const auto linked = [](const std::string& link, const std::string& target) {
        unlink(link.c_str());
        EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    };
    const std::string from = " --record " + journal_;
    // A run's log of its own, so that the profile's log is one the run only names.
    const std::string ownLog = " --log " + home_ + "/own.log";
    const std::vector<Writer> writers = {
        {"report page", Kind::Page, "the journal the report reads", "the page", "",
         [&](const std::string& t) { return "report --html " + t + from; }},
        {"report page from the plant", Kind::Page, "the station's journal", "the page", "",
         [&](const std::string& t) { return "report --from nosuch-dsn --html " + t + from; }},
        {"run page", Kind::Page, "the journal the report reads", "the page", "",
         [&](const std::string& t) {
             return "report --run " + runId_ + " --html " + t + " --log " + log_ + from;
         }},
        {"log", Kind::Log, "the journal the run keeps", "the log", "",
         [&](const std::string& t) { return "-p3 --log " + t + from + " link"; }},
        {"journal", Kind::Journal, "", "the journal", "",
         [&](const std::string& t) { return "-p3 --record " + t + ownLog + " link"; }},
        {"sent mark", Kind::SentMark, "the journal records reads", "the journal",
         "is a file kept beside the journal records reads, the sent mark",
         [&](const std::string& t) {
             linked(sentJournal + ".sent", t);
             return "records --send --record-to nosuch-dsn --record " + sentJournal;
         }},
        {"torn tail", Kind::TornTail, "the journal the run keeps", "the journal",
         "is a file kept beside the journal the run keeps, the torn tail",
         [&](const std::string& t) {
             linked(tornJournal + ".torn", t);
             return "-p3 --record " + tornJournal + ownLog + " link";
         }},
    };
    // The journal a writer uses, for the targets that depend on it.
    const auto journalOf = [&](const Writer& w) {
        return w.kind == Kind::SentMark   ? sentJournal
               : w.kind == Kind::TornTail ? tornJournal
                                          : journal_;
    };
    const struct Target {
        std::string name;
        Kind kind;
        std::function<std::string(const Writer&)> path;
        std::function<std::string(const Writer&)> why; // in the refusal
        bool ofTheJournalInUse = false;
    } targets[] = {
        {"the journal in use", Kind::Journal, journalOf,
         [](const Writer& w) { return "is " + w.journalIs; }, true},
        {"its sent mark", Kind::SentMark, [&](const Writer& w) { return journalOf(w) + ".sent"; },
         [](const Writer& w) { return "is a file kept beside " + w.journalIs + ", the sent mark"; },
         true},
        {"the default journal", Kind::Journal, [&](const Writer&) { return defaultJournal_; },
         [](const Writer&) { return "is the station's default journal"; }},
        {"the default journal's torn tail, not there yet", Kind::TornTail,
         [&](const Writer&) { return defaultJournal_ + ".torn"; },
         [](const Writer&) {
             return "is a file kept beside the station's default journal, the torn tail";
         }},
        {"a temporary of the default sent mark", Kind::Temporary,
         [&](const Writer&) { return defaultJournal_ + ".sent.tmp-AAAAAA"; },
         [](const Writer&) {
             return "is a file kept beside the station's default journal, a temporary of the "
                    "sent mark";
         }},
        {"the profile's journal", Kind::Journal, [&](const Writer&) { return profileJournal_; },
         [](const Writer&) { return "is a journal the profile names"; }},
        {"a journal of a section the run does not take", Kind::Journal,
         [&](const Writer&) { return sectionJournal_; },
         [](const Writer&) { return "is a journal the profile names"; }},
        {"the plan", Kind::Plan, [&](const Writer&) { return plan_; },
         [](const Writer&) { return "is a plan the profile names"; }},
        {"the profile", Kind::Profile, [&](const Writer&) { return profile_; },
         [](const Writer&) { return "is the profile"; }},
        {"the log", Kind::Log, [&](const Writer&) { return log_; },
         // the run log in use, or the profile's where the run's log is another
         [](const Writer&) { return " run log"; }},
        {"a device", Kind::NotAFile, [](const Writer&) { return std::string("/dev/null"); },
         [](const Writer&) { return "is a device"; }},
        {"a FIFO", Kind::NotAFile, [&](const Writer&) { return fifo_; },
         [](const Writer&) { return "is a FIFO"; }},
        {"a folder", Kind::NotAFile, [&](const Writer&) { return folder_; },
         [](const Writer&) { return "is a folder"; }},
    };
    const auto before = Kept();
    for (const Writer& w : writers)
        for (const Target& t : targets) {
            // A writer's own kind is its to write; the log only appends, so a device takes it.
            if (t.kind == w.kind || (w.journalIs.empty() && t.ofTheJournalInUse) ||
                (w.kind == Kind::Log && t.name == "a device"))
                continue;
            const std::string path = t.path(w);
            const CliRun r = Command(w.command(path));
            const std::string row = w.name + " on " + t.name + " (" + path + ")";
            EXPECT_EQ(r.status, 2) << row << "\n" << r.out << r.err;
            EXPECT_TRUE(r.err.find(t.why(w)) != std::string::npos ||
                        (!w.itself.empty() && r.err.find(w.itself) != std::string::npos))
                << row << ": " << r.err;
            if (t.kind != Kind::NotAFile) {
                EXPECT_NE(r.err.find(": give " + w.thing + " a file of its own"), std::string::npos)
                    << row << ": " << r.err;
            }
            // Each row on its own: a file a broken guard let go is put back for the next.
            if (Kept() != before) {
                ADD_FAILURE() << row << ": a file of the tool's own was written";
                for (const auto& [file, content] : before)
                    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
            }
        }
    struct stat facts {};
    ASSERT_EQ(lstat(fifo_.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISFIFO(facts.st_mode));
    EXPECT_NE(access((defaultJournal_ + ".torn").c_str(), F_OK), 0);
}

// What is no file of the tool's own is written: a new file, a link to a new file (written
// through, the link kept), an ordinary file there already; the log also a device.
TEST_F(OutputGuard, WhatIsNoFileOfItsOwnIsWritten) {
    auto sim = StartSim();
    const std::string tornJournal = home_ + "/torn.jsonl", sentJournal = home_ + "/sending.jsonl";
    const std::string torn = R"({"runId":"cut-off","outc)";
    const std::string from = " --record " + journal_;
    const struct {
        std::string name;
        bool needsDatabase;
        std::function<std::string(const std::string& target)> command;
        std::string written; // in the target afterwards
    } writers[] = {
        {"report page", false, [&](const std::string& t) { return "report --html " + t + from; },
         "<html"},
        {"run page", false,
         [&](const std::string& t) {
             return "report --run " + runId_ + " --html " + t + " --log " + log_ + from;
         },
         "<html"},
        {"log", false, [&](const std::string& t) { return "-p3 --log " + t + from + " link"; },
         " record "},
        {"journal", false, [&](const std::string& t) { return "-p3 --record " + t + " link"; },
         "\"runId\":"},
        {"torn tail", false,
         [&](const std::string& t) {
             std::ofstream(tornJournal, std::ios::trunc) << Contents(journal_) << torn;
             unlink((tornJournal + ".torn").c_str());
             EXPECT_EQ(symlink(t.c_str(), (tornJournal + ".torn").c_str()), 0);
             return "-p3 --record " + tornJournal + " link";
         },
         torn},
        {"sent mark", true,
         [&](const std::string& t) {
             std::ofstream(sentJournal, std::ios::trunc) << Contents(journal_);
             unlink((sentJournal + ".sent").c_str());
             EXPECT_EQ(symlink(t.c_str(), (sentJournal + ".sent").c_str()), 0);
             return "records --send --record-to nosuch-dsn --record " + sentJournal;
         },
         ""},
    };
    int n = 0;
    for (const auto& w : writers) {
        const std::string fresh = home_ + "/new-" + std::to_string(++n),
                          existing = home_ + "/old-" + std::to_string(n),
                          behind = home_ + "/behind-" + std::to_string(n),
                          link = home_ + "/link-" + std::to_string(n);
        std::ofstream(existing) << "old\n";
        ASSERT_EQ(symlink(behind.c_str(), link.c_str()), 0);
        const struct {
            std::string name, path, written;
        } targets[] = {{"a new file", fresh, fresh},
                       {"a link to a new file", link, behind},
                       {"an ordinary file", existing, existing}};
        for (const auto& t : targets) {
            const CliRun r = Command(w.command(t.path));
            const std::string row = w.name + " on " + t.name;
            if (w.needsDatabase) {
                // Past the guard, the send finds no database: what the mark names is untouched.
                EXPECT_EQ(r.status, 1) << row << "\n" << r.err;
                EXPECT_NE(r.err.find("took no record"), std::string::npos) << row << ": " << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 0) << row << "\n" << r.out << r.err;
            EXPECT_NE(Contents(t.written).find(w.written), std::string::npos)
                << row << ": " << Contents(t.written);
        }
        struct stat facts {};
        ASSERT_EQ(lstat(link.c_str(), &facts), 0);
        EXPECT_TRUE(S_ISLNK(facts.st_mode)) << w.name << ": the link stays a link";
    }
    // The log only appends: a device takes it.
    const CliRun toDevice = Command("-p3 --log /dev/null" + from + " link");
    EXPECT_EQ(toDevice.status, 0) << toDevice.err;
}

// The journal is opened again for each record: one swapped while the station runs (for a link
// to the plan) is asked about again and written no more, and the station says so.
TEST_F(OutputGuard, AJournalSwappedDuringARunIsWrittenNoMore) {
    auto sim = StartSim();
    const std::string plan = Contents(plan_);
    testing_support::ChildProcess station(
        {KAMPLO_CLI_PROGRAM, "-p3", "--record", journal_, "--repeat", "forever", "link"},
        home_ + "/station.err");
    std::string line;
    ASSERT_TRUE(station.ReadLine(line, testing_support::WallClockBound(10000))) << line;
    const std::string swapped = journal_ + ".swap";
    ASSERT_EQ(symlink(plan_.c_str(), swapped.c_str()), 0);
    ASSERT_EQ(rename(swapped.c_str(), journal_.c_str()), 0);
    const auto said = [&] { return Contents(home_ + "/station.err"); };
    for (int waited = 0; waited < testing_support::WallClockBound(10000) &&
                         said().find("was not kept") == std::string::npos;
         waited += 10)
        usleep(10 * 1000);
    station.Signal(SIGINT);
    station.Wait(testing_support::WallClockBound(10000));
    EXPECT_EQ(Contents(plan_), plan) << "the plan is as it was";
    EXPECT_NE(said().find("records.jsonl is a plan the profile names"), std::string::npos)
        << said();
    EXPECT_NE(said().find("now: it was changed while the station ran"), std::string::npos)
        << said();
}

} // namespace
