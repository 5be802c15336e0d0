// Where a run's port and options come from when the command line leaves them out: the
// environment, the station's profile, the port the window remembered, COM1; and what a bad
// profile line is told as.
#include "cli/CommandLine.h"
#include "cli/Profile.h"
#include "support/TempConfigHome.h"
#include "vcl/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

// One row of the port table, and also the input to Read(), which uses the arguments, environment,
// profile and remembered port; the rest is what the test expects. The later tests build a Case in
// place by position, all nine values in this order, so a field added or moved here changes what
// those calls mean.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::string profile; // the profile file's text ("": no file)
    // Any value but 0 is written to the registry, so a row can also plant a number that is no
    // port, such as -4.
    int remembered;      // the window's remembered port (0: none)
    // What comes out: the port or device, and the start of its source; or the error's words.
    int port;
    // A filled device means the row's port is not compared; a filled error means the reading must
    // fail and the other expectations are skipped. The source is matched as a prefix, the error as
    // a part of the message.
    std::string device, source, error;
};

// GoogleTest builds a new fixture, and so a new config_, for each test, but the rows of one test
// share it. Read() therefore has to put the folder back to a known state every time.
class CommandLine : public ::testing::Test {
protected:
    // Sets up the profile file and the registry as the row describes, then runs the real command
    // line reader on them. It returns that reader's result and leaves the judging to the caller,
    // as some rows are meant to fail.
    bool Read(const Case& c, cli::CliOptions& options, std::string& error) {
        const std::string dir = config_.Path() + "/kamplo-ic";
        // From the second row on the folder already exists and this call fails harmlessly, which
        // is why its result is not looked at.
        mkdir(dir.c_str(), 0700);
        // A row without a profile must find no file; without this it would read the one an earlier
        // row left.
        std::remove((dir + "/config").c_str());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the profile is read.
        if (!c.profile.empty()) std::ofstream(dir + "/config") << c.profile;
        // The same for the remembered port: a 6 written for one row would otherwise still be there
        // for a row that expects the default.
        std::remove((config_.Path() + "/kamplo-ic-test/registry.reg").c_str());
        if (c.remembered) {
            // The block ends the registry object's life before the command line is read.
            vcl::TRegistry registry;
            registry.SetRootKey(vcl::RootKey::LocalMachine);
            EXPECT_TRUE(registry.OpenKey("\\Software\\LOBEN\\KAMPLO_Test", true));
            registry.WriteInteger("ScanCommNo", c.remembered);
        }
        std::string note;
        // Stands in for getenv, with a null pointer for a name that is not set, so the tester's
        // own variables don't reach the reader through it. The pointer it returns belongs to the
        // row's map and is good only while the row lives; a Case built in the call lasts until
        // Read() has returned.
        const auto environment = [&c](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        return cli::ReadCommandLine(c.args, environment, options, error, note, {});
    }
    testing_support::TempConfigHome config_;
};

TEST_F(CommandLine, ThePortComesFromTheFirstPlaceThatNamesIt) {
    // Lines before the first [section] are the default part. Port 5 is thus what a run without
    // --profile gets, and line-2 puts a device in its place.
    const std::string profile = "timeout = 7\nport = 5\n[line-2]\ndevice = /dev/ttyUSB4\n";
    const Case cases[] = {
        {"nothing anywhere", {"link"}, {}, "", 0, 1, "", "the default", ""},
        {"the window's port", {"link"}, {}, "", 6, 6, "", "the port the window remembered", ""},
        {"the profile over the window", {"link"}, {}, profile, 6, 5, "", "profile (", ""},
        {"a named section over the default part",
         {"--profile", "line-2", "link"},
         {},
         profile,
         0,
         1,
         "/dev/ttyUSB4",
         "profile [line-2] (",
         ""},
        {"the environment over the profile",
         {"link"},
         {{"KAMPLO_PORT", "COM9"}},
         profile,
         6,
         9,
         "",
         "KAMPLO_PORT",
         ""},
        {"a device in the environment",
         {"link"},
         {{"KAMPLO_DEVICE", "/dev/ttyACM0"}},
         profile,
         0,
         1,
         "/dev/ttyACM0",
         "KAMPLO_DEVICE",
         ""},
        {"the command line over everything",
         {"-p", "COM3", "link"},
         {{"KAMPLO_DEVICE", "/dev/ttyACM0"}},
         profile,
         6,
         3,
         "",
         "--port",
         ""},
        {"--device over a profile's port",
         {"-d", "/dev/x", "link"},
         {},
         profile,
         0,
         1,
         "/dev/x",
         "--device",
         ""},
        {"both in the environment",
         {"link"},
         {{"KAMPLO_PORT", "3"}, {"KAMPLO_DEVICE", "/dev/x"}},
         "",
         0,
         0,
         "",
         "",
         "KAMPLO_PORT and KAMPLO_DEVICE are both set"},
        {"a bad port in the environment",
         {"link"},
         {{"KAMPLO_PORT", "COM0"}},
         "",
         0,
         0,
         "",
         "",
         "KAMPLO_PORT: bad port number \"COM0\""},
        {"a remembered number that is no port", {"link"}, {}, "", -4, 1, "", "the default", ""},
    };
    // Options and error start fresh for each row, so nothing read for one can pass for the result
    // of the next.
    for (const Case& c : cases) {
        cli::CliOptions options;
        std::string error;
        const bool ok = Read(c, options, error);
        if (!c.error.empty()) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            continue;
        }
        ASSERT_TRUE(ok) << c.what << ": " << error;
        // The device counts only when deviceGiven is set; otherwise an empty string is compared,
        // which is what the port rows hold.
        EXPECT_EQ(options.deviceGiven ? options.device : "", c.device) << c.what;
        if (c.device.empty()) {
            EXPECT_EQ(options.port, c.port) << c.what;
        }
        // rfind from position 0 matches at the start only. That tells "profile (" from "profile
        // [line-2] (", and leaves unchecked what follows the prefix, which may vary from run to
        // run.
        EXPECT_EQ(options.portSource.rfind(c.source, 0), 0u)
            << c.what << ": " << options.portSource;
    }
}

TEST_F(CommandLine, TheCommandLineWinsOverTheProfile) {
    // The default part and [night] both set timeout and json, so the second reading shows which
    // wins; repeat is only in the default part, record and station only in the section.
    const std::string profile = "timeout = 7\nrepeat = forever\njson = yes\nquiet = yes\n"
                                "[night]\ntimeout = 9\njson = no\nrecord = /srv/night.jsonl\n"
                                "station = line 2\n";
    cli::CliOptions options;
    std::string error;
    ASSERT_TRUE(
        Read({"", {"--repeat", "3", "-v", "link"}, {}, profile, 0, 0, "", "", ""}, options, error))
        << error;
    // No timeout is on the command line, so the profile's 7 stands, while its repeat = forever
    // gives way to the 3 given there.
    EXPECT_EQ(options.timeoutSeconds, 7);
    EXPECT_EQ(options.repeat, 3);
    EXPECT_TRUE(options.json);
    EXPECT_TRUE(options.verbose);
    EXPECT_FALSE(options.quiet) << "-v on the command line replaces the profile's quiet";
    ASSERT_TRUE(
        Read({"", {"--profile=night", "link"}, {}, profile, 0, 0, "", "", ""}, options, error))
        << error;
    EXPECT_EQ(options.timeoutSeconds, 9) << "the section wins over the default part";
    EXPECT_TRUE(options.record) << "the [night] section keeps records";
    EXPECT_EQ(options.recordFile, "/srv/night.jsonl");
    EXPECT_EQ(options.station, "line 2");
    EXPECT_FALSE(options.json);
    // The options object still held 3 from the first reading. The 0 is how forever is kept, and it
    // comes from the default part, which still applies where the section is silent.
    EXPECT_EQ(options.repeat, 0);
}

// A profile's station and operator are the names its runs are recorded under, as its plan is
// the runs' plan: they filter no reading of the records (a user with a profile sees every
// station's runs), while --station and --operator on the command line filter records and
// report, and name the runs they are given to.
TEST_F(CommandLine, TheProfilesStationAndOperatorNameTheRunsAndFilterNoReading) {
    const std::string profile =
        "station = line-3\noperator = ann\n[night]\nstation = line 4\noperator = dan\n";
    // The value a run is recorded under beside the one records are filtered by, where "" means no
    // filter. With `records --station line-2` both are line-2, yet the operator stays ann with no
    // filter: the two options are settled separately. With `link` even a station from the command
    // line leaves the filter empty.
    const struct {
        std::vector<std::string> args;
        const char *station, *filter, *operatorName, *operatorFilter;
    } cases[] = {
        {{"records"}, "line-3", "", "ann", ""},
        {{"records", "--summary"}, "line-3", "", "ann", ""},
        {{"--profile", "night", "records", "--json"}, "line 4", "", "dan", ""},
        {{"report", "--html", "/tmp/report.html"}, "line-3", "", "ann", ""},
        {{"records", "--station", "line-2"}, "line-2", "line-2", "ann", ""},
        {{"--station", "line-2", "report", "--html", "/tmp/report.html"},
         "line-2",
         "line-2",
         "ann",
         ""},
        {{"--profile", "night", "records", "--station", "line-3"}, "line-3", "line-3", "dan", ""},
        {{"records", "--operator", "eve"}, "line-3", "", "eve", "eve"},
        {{"--operator", "eve", "report", "--html", "/tmp/report.html"}, "line-3", "", "eve", "eve"},
        {{"--profile", "night", "records", "--csv", "--operator", "ann"},
         "line 4",
         "",
         "ann",
         "ann"},
        {{"link"}, "line-3", "", "ann", ""},
        {{"--station", "line-2", "--operator", "eve", "link"}, "line-2", "", "eve", ""},
    };
    for (const auto& c : cases) {
        cli::CliOptions options;
        std::string error;
        ASSERT_TRUE(Read({"", c.args, {}, profile, 0, 0, "", "", ""}, options, error)) << error;
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(options.station, c.station) << what;
        EXPECT_EQ(options.filter.station, c.filter) << what;
        EXPECT_EQ(options.operatorName, c.operatorName) << what;
        EXPECT_EQ(options.filter.operatorName, c.operatorFilter) << what;
    }
}

// A profile says how its runs are shown (json, screen, quiet): the reading commands show records
// their own way and are neither refused nor changed by it; a profile's screen waits for the
// loop's count from the command line.
TEST_F(CommandLine, AProfilesWayOfShowingRunsLeavesTheReadingCommandsAlone) {
    // All three keys are on, so a false json or screen in the table shows that the profile's value
    // was held back for that command. The last row, a loop of link, is the one where json and
    // screen both come through.
    const std::string profile = "json = yes\nscreen = yes\nquiet = yes\n";
    const struct {
        std::vector<std::string> args;
        bool json, csv, screen;
    } cases[] = {
        {{"records"}, false, false, false},
        {{"records", "--csv"}, false, true, false},
        {{"records", "--summary"}, false, false, false},
        {{"records", "--json"}, true, false, false},
        {{"report", "--html", "/tmp/report.html"}, false, false, false},
        {{"--repeat", "3", "link"}, true, false, true},
    };
    for (const auto& c : cases) {
        cli::CliOptions options;
        std::string error;
        const std::string what = ::testing::PrintToString(c.args);
        // Success is itself part of the check: `records --csv` must not be refused because the
        // profile says json = yes.
        ASSERT_TRUE(Read({"", c.args, {}, profile, 0, 0, "", "", ""}, options, error))
            << what << ": " << error;
        EXPECT_EQ(options.json, c.json) << what;
        EXPECT_EQ(options.csv, c.csv) << what;
        EXPECT_EQ(options.screen, c.screen) << what;
    }
}

TEST_F(CommandLine, ABadProfileLineIsToldWithItsFileAndLine) {
    const struct {
        std::string text, args, error;
    } cases[] = {
        {"# a station\n\ntimeout = ten\n", "", "config:3: bad --timeout \"ten\""},
        {"port = 3\nfoo\n", "", "config:2: \"foo\" is not KEY = VALUE"},
        {"first = 20\n", "", "config:1: \"first\" is no option a profile can hold"},
        {"json = maybe\n", "", "config:1: json is yes or no, not \"maybe\""},
        {"[line-1\n", "", "config:1: a section is [NAME]"},
        {"port = 300\n", "", "config:1: bad port number \"300\""},
        {"[line-1]\nport = 3\n", "--profile line-2", "config: no profile [line-2]"},
        {"", "--profile line-2", "config: can't be read"},
    };
    for (const auto& c : cases) {
        cli::CliOptions options;
        std::string error;
        std::vector<std::string> args;
        // Takes what follows the first space, so "--profile line-2" becomes two arguments, as a
        // shell would pass them.
        if (!c.args.empty()) args = {"--profile", c.args.substr(c.args.find(' ') + 1)};
        args.push_back("link");
        // An empty text writes no file. That fails here because a profile is asked for by name;
        // without --profile a missing file is no error, as the first row of the port table shows.
        EXPECT_FALSE(Read({"", args, {}, c.text, 0, 0, "", "", ""}, options, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n" << error;
    }
}

// Readers side by side: --port or --device given again, or a profile's list; each reader
// once, of one kind, and only for a station's steps.
TEST_F(CommandLine, SeveralReadersComeFromTheCommandLineOrAProfilesList) {
    // Ports are compared as numbers and not as typed, so "3" and "COM3" count as the same reader
    // given twice. A port on the command line replaces the profile's list and is not added to it:
    // 7 over "3, 4" leaves COM7 alone.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string profile;
        std::string readers, error; // the readers' names, comma-separated; or the error
    } cases[] = {
        {"three ports", {"-p", "3", "--port", "COM4", "link", "-p5"}, "", "COM3,COM4,COM5", ""},
        {"devices", {"-d", "/dev/a", "-d", "/dev/b", "link"}, "", "/dev/a,/dev/b", ""},
        {"a profile's list", {"link"}, "port = 3, COM4 ,5\n", "COM3,COM4,COM5", ""},
        {"a profile's devices", {"link"}, "device = /dev/a,/dev/b\n", "/dev/a,/dev/b", ""},
        {"the command line's one over the list", {"-p", "7", "link"}, "port = 3, 4\n", "COM7", ""},
        {"a port twice", {"-p", "3", "-p", "COM3", "link"}, "", "", "COM3 given twice"},
        {"a device twice", {"-d", "/x", "-d", "/y", "-d", "/x", "link"}, "", "", "/x given twice"},
        {"a list with a port twice", {"link"}, "port = 3, 4, 3\n", "", "COM3 given twice"},
        {"a bad port in the list", {"link"}, "port = 3, 4x\n", "", "bad port number \"4x\""},
        {"an empty device in the list", {"link"}, "device = /dev/a, \n", "", "device needs a path"},
        {"ports and devices", {"-p", "3", "-d", "/x", "link"}, "", "", "give one of --port and"},
        {"not for other commands", {"-p", "3", "-p", "4", "ports"}, "", "", "several readers"},
    };
    for (const auto& c : cases) {
        cli::CliOptions options;
        std::string error;
        const bool ok = Read({c.what, c.args, {}, c.profile, 0, 0, "", "", ""}, options, error);
        if (!c.error.empty()) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            continue;
        }
        ASSERT_TRUE(ok) << c.what << ": " << error;
        std::string readers;
        // Joining the names in the order they come back checks the order as well as the set: "-p 3
        // --port COM4 link -p5" has to give COM3,COM4,COM5, with the option after the command
        // taken too.
        for (const platform::PortAddress& address : cli::ReaderAddresses(options))
            readers += (readers.empty() ? "" : ",") + address.DisplayName();
        EXPECT_EQ(readers, c.readers) << c.what;
    }
}

} // namespace
