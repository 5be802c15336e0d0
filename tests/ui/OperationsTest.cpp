// The four operations end to end: the window in-process against kamplo-ic-sim on a
// pseudo-terminal linked into a private port map.
#include "WindowFixture.h"
#include "platform/ComPortMap.h"
#include "support/LinkSeams.h"
#include "support/PortHolder.h"
#include "support/SimProcess.h"
#include "support/Stopwatch.h"

#include <QTest>

#include <chrono>
#include <fstream>
#include <sstream>

using testing_support::SimProcess;
using testing_support::WindowTest;

namespace {

const std::pair<uint32_t, uint32_t> High{1000, 300}, Low{300, 300};
using Lines = std::vector<std::string>;
using Tones = std::vector<std::pair<uint32_t, uint32_t>>;

// The system's port, with a look at each write as it goes out.
struct WatchedPort final : platform::SerialPort {
    WatchedPort(std::unique_ptr<platform::SerialPort> port, std::function<void()> onWrite)
        : port_(std::move(port)), onWrite_(std::move(onWrite)) {}
    bool GetTimeouts(platform::CommTimeouts& t) override { return port_->GetTimeouts(t); }
    bool SetTimeouts(const platform::CommTimeouts& t) override { return port_->SetTimeouts(t); }
    bool ApplyLineSettings(const std::string& s) override { return port_->ApplyLineSettings(s); }
    bool PurgeReceive() override { return port_->PurgeReceive(); }
    platform::ReadOutcome ReadByte(uint8_t& value) override { return port_->ReadByte(value); }
    bool Write(const uint8_t* data, size_t count) override {
        onWrite_();
        return port_->Write(data, count);
    }
    bool Lost() const override { return port_->Lost(); }
    bool StillThere() override { return port_->StillThere(); }

private:
    std::unique_ptr<platform::SerialPort> port_;
    std::function<void()> onWrite_;
};

// Counts the opens that reach the system, for the reuse rule; watches the writes when asked.
struct CountingOpener final : platform::SerialOpener {
    std::unique_ptr<platform::SerialPort> Open(const platform::PortAddress& address,
                                               platform::OpenError* e) override {
        ++opens;
        auto port = platform::SystemSerialOpener().Open(address, e);
        if (!port || !onWrite) return port;
        return std::make_unique<WatchedPort>(std::move(port), onWrite);
    }
    int opens = 0;
    std::function<void()> onWrite;
};

class Operations : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        seams.Use(opener);
    }
    std::unique_ptr<SimProcess> StartSim(int port, std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--as-port", std::to_string(port), "--log"});
        auto sim = std::make_unique<SimProcess>(args, home_ + "/sim.log");
        EXPECT_FALSE(sim->DevicePath().empty());
        return sim;
    }
    int FramesSimulatorReceived() {
        std::ifstream in(home_ + "/sim.log");
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            n += line.compare(0, 3, "rx ") == 0;
        return n;
    }
    void MissingPort(int port) {
        std::string error;
        ASSERT_TRUE(platform::MapComPort(port, "/nonexistent/ttyUSB9", error)) << error;
    }
    void TypeWriteData(const std::string& text) {
        auto* e = Widget<QLineEdit>("edWrite");
        e->clear();
        Type(e, text);
    }
    bool CardReadWriteEnabled() {
        return Enabled("btnCard") && Enabled("btnRead") && Enabled("btnWrite");
    }

    CountingOpener opener;
    testing_support::LinkSeams seams; // declared last: gone first, before the opener
};

TEST_F(Operations, LinkCardReadWriteAgainstTheSimulator) {
    auto sim = StartSim(3);
    Open();
    ChoosePort(3);
    Click("btnLink");
    EXPECT_EQ(LogLines(),
              (Lines{"Link Device COM Port = [ 3 ]", "Link Device COM Port = [ 3 ] ..... OK",
                     "Reader S/N = [ KS250001 ] ..... OK",
                     "Reader Version = [ KAMPLO-IC R 1.50 ] ..... OK"}));
    EXPECT_TRUE(CardReadWriteEnabled());
    EXPECT_TRUE(Enabled("btnLink") && Enabled("btnExit"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_NE(ReadRegistry().find("\"ScanCommNo\"=dword:00000003"), std::string::npos)
        << ReadRegistry();

    Click("btnCard");
    EXPECT_EQ(LogLines(), Lines{"Read ID Data = [ E004015012345678 ] ..... OK"});
    EXPECT_EQ(FieldText("edID"), "E004015012345678");

    Click("btnRead");
    EXPECT_EQ(LogLines(), Lines{"Read Block Data = [ 02020202 ] ..... OK"});
    EXPECT_EQ(FieldText("edRead"), "02020202");

    TypeWriteData("cafef00d");
    Click("btnWrite");
    EXPECT_EQ(LogLines(), Lines{"Write Block Data = [ CAFEF00D ] ..... OK"});
    Click("btnRead");
    EXPECT_EQ(FieldText("edRead"), "CAFEF00D");
    EXPECT_EQ(tones.tones, (Tones{High, High, High, High, High}));
    EXPECT_EQ(opener.opens, 1) << "the port stays open between operations";
}

TEST_F(Operations, LinkOnAPortThatDoesNotExist) {
    MissingPort(9);
    Open();
    ChoosePort(9);
    Click("btnLink");
    EXPECT_EQ(LogLines(), Lines{"Error!"});
    EXPECT_EQ(tones.tones, Tones{Low});
    EXPECT_FALSE(Enabled("btnCard") || Enabled("btnRead") || Enabled("btnWrite"));
    EXPECT_TRUE(Enabled("btnLink") && Enabled("btnExit"));
    EXPECT_TRUE(ReadRegistry().empty()) << "a failed Link writes nothing";
}

// Beyond the form description: the port list's tooltip says where the chosen port leads and,
// after a failed Link, why; the log and the tones stay as they are.
TEST_F(Operations, ThePortListsTooltipSaysWhereThePortLeadsAndWhyALinkFailed) {
    auto reader = StartSim(3);
    auto silent = StartSim(4, {"--silent"});
    MissingPort(9);
    Open();
    auto tooltip = [] { return frmMain->cmbPort->Hint(); };
    EXPECT_EQ(tooltip().rfind("COM1", 0), 0u) << "shown from the start, for the remembered port";
    struct Case {
        int port;
        std::string chosen, afterLink;
        Lines log;
    } cases[] = {
        {3,
         "COM3 \u2192 " + reader->DevicePath() + ", pseudo-terminal, present",
         "",
         {"Link Device COM Port = [ 3 ]", "Link Device COM Port = [ 3 ] ..... OK",
          "Reader S/N = [ KS250001 ] ..... OK", "Reader Version = [ KAMPLO-IC R 1.50 ] ..... OK"}},
        {9,
         "COM9: nothing at /nonexistent/ttyUSB9",
         "\nLink failed: no such device: COM9 (/nonexistent/ttyUSB9, through ",
         {"Error!"}},
        {4,
         "COM4 \u2192 " + silent->DevicePath() + ", pseudo-terminal, present",
         "\nLink failed: no reply within the silence limit",
         {"Link Device COM Port = [ 4 ]", "Error!"}},
        // The built-in port COM12 defaults to has no UART (or no node at all) on most machines.
        {12, "COM12: nothing at /dev/ttyS11", "\nLink failed: ", {"Error!"}},
    };
    for (const Case& c : cases) {
        ChoosePort(c.port);
        EXPECT_EQ(tooltip(), c.chosen) << "COM" << c.port;
        EXPECT_NE(Widget<QComboBox>("cmbPort")->toolTip().toStdString().find(c.chosen),
                  std::string::npos)
            << "the list shows it";
        Click("btnLink");
        // The reason may go on (what to do about it).
        EXPECT_EQ(tooltip().rfind(c.chosen + c.afterLink, 0), 0u) << tooltip();
        if (c.afterLink.empty()) {
            EXPECT_EQ(tooltip(), c.chosen);
        }
        EXPECT_EQ(LogLines(), c.log) << "COM" << c.port;
    }

    // A terminal program that has the reader's port open: refused, and named.
    ReaderLink::ClosePort();
    const testing_support::PortHolder holder(reader->DevicePath());
    ChoosePort(3);
    const int framesBefore = FramesSimulatorReceived();
    Click("btnLink");
    EXPECT_EQ(LogLines(), Lines{"Error!"});
    EXPECT_NE(tooltip().find("\nLink failed: port in use: COM3 (" + reader->DevicePath() +
                             ", through " + home_ + "/kamplo-ic-test/ports/com3) is in use by " +
                             holder.Named()),
              std::string::npos)
        << tooltip();
    EXPECT_EQ(FramesSimulatorReceived(), framesBefore)
        << "nothing sent on the other program's line";
}

TEST_F(Operations, LinkWithNoReaderAnswering) {
    auto sim = StartSim(4, {"--silent"});
    Open();
    ChoosePort(4);
    const testing_support::Stopwatch stopwatch;
    Click("btnLink");
    const long long ms = stopwatch.Ms();
    EXPECT_EQ(LogLines(), (Lines{"Link Device COM Port = [ 4 ]", "Error!"}));
    EXPECT_GE(ms, 350) << "50 ms pause and 300 ms of silence";
    EXPECT_LT(ms, testing_support::WallClockBound(700)) << "one silence, not two";
    EXPECT_EQ(tones.tones, Tones{Low});
    EXPECT_FALSE(CardReadWriteEnabled());
    EXPECT_TRUE(ReadRegistry().empty());
}

// The system console is no reader's port: Link refuses it before writing a byte, with its usual
// "Error!", and the tooltip says why (here a pseudo-terminal named as the console in a copy of
// sysfs).
TEST_F(Operations, TheSystemConsoleIsRefusedUnwritten) {
    auto sim = StartSim(3);
    const std::string root = home_ + "/root";
    ASSERT_EQ(std::system(("mkdir -p " + root + "/sys/class/tty/console").c_str()), 0);
    std::ofstream(root + "/sys/class/tty/console/active") << sim->DevicePath().substr(5) << "\n";
    setenv("KAMPLO_DEVICE_ROOT", root.c_str(), 1);
    Open();
    ChoosePort(3);
    Click("btnLink");
    unsetenv("KAMPLO_DEVICE_ROOT");
    EXPECT_EQ(LogLines(), Lines{"Error!"});
    EXPECT_EQ(tones.tones, Tones{Low});
    EXPECT_EQ(FramesSimulatorReceived(), 0);
    const std::string tooltip = frmMain->cmbPort->Hint();
    EXPECT_NE(tooltip.find("Link failed: refused: COM3 (" + sim->DevicePath() + ", through "),
              std::string::npos)
        << tooltip;
    EXPECT_NE(tooltip.find("is the system console"), std::string::npos) << tooltip;
    EXPECT_NE(tooltip.find("pick the port the reader is on"), std::string::npos) << tooltip;
}

// A reply that is not the answer asked for, or one that never ends, fails the operation as
// any missing reply does: "Error!" and the low tone, within a bounded time.
TEST_F(Operations, OnlyTheAnswerAskedForCounts) {
    struct Case {
        std::vector<std::string> sim;
        const char* button;
        Lines log;
        long long withinMs;
    } cases[] = {
        {{"--read-data-digits", "0"}, "btnRead", {"Error!"}, 1000},
        {{"--read-data-digits", "9"}, "btnRead", {"Error!"}, 1000},
        {{"--reply-letter", "X"}, "btnLink", {"Link Device COM Port = [ 3 ]", "Error!"}, 1000},
        {{"--trickle", "20"}, "btnLink", {"Link Device COM Port = [ 3 ]", "Error!"}, 2600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim.front() + " " + c.sim.back());
        auto sim = StartSim(3, c.sim);
        Open();
        ChoosePort(3);
        if (std::string(c.button) != "btnLink") Click("btnLink");
        tones.tones.clear();
        const testing_support::Stopwatch stopwatch;
        Click(c.button);
        EXPECT_LT(stopwatch.Ms(), testing_support::WallClockBound(c.withinMs));
        EXPECT_EQ(LogLines(), c.log);
        EXPECT_EQ(tones.tones, Tones{Low});
        EXPECT_EQ(FieldText("edRead"), "");
        vcl::Application->FreeForms();
        frmMain = nullptr;
        ReaderLink::ClosePort();
    }
}

// The line protocol leaves it to the reader how many blocks a block number stands for: the
// window shows the whole blocks it sends as the data, whichever way it counts them, and still
// refuses what is no whole block.
TEST_F(Operations, AReadShowsTheWholeBlocksTheReaderSends) {
    struct Case {
        std::vector<std::string> sim;
        const char* blockNumber;
        Lines log;
        std::string data;
    } cases[] = {
        {{}, "01", {"Read Block Data = [ 1010101011111111 ] ..... OK"}, "1010101011111111"},
        {{},
         "02",
         {"Read Block Data = [ 101010101111111112121212 ] ..... OK"},
         "101010101111111112121212"},
        {{"--blocks-as", "count"}, "01", {"Read Block Data = [ 10101010 ] ..... OK"}, "10101010"},
        {{"--blocks-as", "count"},
         "02",
         {"Read Block Data = [ 1010101011111111 ] ..... OK"},
         "1010101011111111"},
        {{"--blocks-as", "count"}, "00", {"Read Block Data = [ 10101010 ] ..... OK"}, "10101010"},
        // A reply of whole blocks other than those asked for is still the data; a torn one
        // is not.
        {{"--read-data-digits", "24"},
         "00",
         {"Read Block Data = [ 10101010AAAAAAAAAAAAAAAA ] ..... OK"},
         "10101010AAAAAAAAAAAAAAAA"},
        {{"--read-data-digits", "12"}, "01", {"Error!"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.sim.empty() ? std::string("number-plus-one") : c.sim.back()) + " " +
                     c.blockNumber);
        auto sim = StartSim(3, c.sim);
        Open();
        ChoosePort(3);
        Click("btnLink");
        Click("btnCard");
        Widget<QComboBox>("cmbFirst")->setCurrentText("10");
        Widget<QComboBox>("cmbBlock")->setCurrentText(c.blockNumber);
        tones.tones.clear();
        Click("btnRead");
        EXPECT_EQ(LogLines(), c.log);
        EXPECT_EQ(FieldText("edRead"), c.data);
        EXPECT_EQ(tones.tones, Tones{c.data.empty() ? Low : High});
        vcl::Application->FreeForms();
        frmMain = nullptr;
        ReaderLink::ClosePort();
    }
}

// A click made while an operation's exchange runs starts nothing, even on a button the
// operation enables again before it repaints: no operation runs inside another.
TEST_F(Operations, AClickDuringAnOperationStartsNothing) {
    auto sim = StartSim(3, {"--think", "100"});
    Open();
    ChoosePort(3);
    bool posted = false;
    QPushButton* card = Widget<QPushButton>("btnCard");
    opener.onWrite = [&] {
        if (posted) return;
        posted = true;
        // Delivered by the operation's own ProcessMessages, after the exchange.
        QMetaObject::invokeMethod(
            card, [card] { card->click(); }, Qt::QueuedConnection);
    };
    ReaderLink::ClosePort();
    Click("btnLink");
    opener.onWrite = nullptr;
    QApplication::processEvents();
    EXPECT_TRUE(posted);
    EXPECT_EQ(LogLines(),
              (Lines{"Link Device COM Port = [ 3 ]", "Link Device COM Port = [ 3 ] ..... OK",
                     "Reader S/N = [ KS250001 ] ..... OK",
                     "Reader Version = [ KAMPLO-IC R 1.50 ] ..... OK"}));
    EXPECT_EQ(tones.tones, Tones{High}) << "one operation, one tone";
}

TEST_F(Operations, AShortSerialNumberReplyFailsTheLink) {
    auto sim = StartSim(3, {"--serial-reply-length", "12"});
    Open();
    ChoosePort(3);
    Click("btnLink");
    EXPECT_EQ(LogLines(), (Lines{"Link Device COM Port = [ 3 ]", "Error!"}));
    EXPECT_FALSE(CardReadWriteEnabled());
}

TEST_F(Operations, CardWithNoCardIsAnAnswerNotAFailure) {
    auto sim = StartSim(3, {"--no-card"});
    Open();
    ChoosePort(3);
    Click("btnLink");
    Click("btnCard");
    EXPECT_EQ(LogLines(), Lines{"No Card ..... OK"});
    EXPECT_EQ(FieldText("edID"), "");
    EXPECT_EQ(tones.tones.back(), High);
    // Read without an ID: the request carries none, and the reader's status decides.
    Click("btnRead");
    EXPECT_EQ(LogLines(), Lines{"Error!"});
    EXPECT_EQ(tones.tones.back(), Low);
}

TEST_F(Operations, WriteRefusedByTheReader) {
    auto sim = StartSim(3, {"--write-status", "05"});
    Open();
    ChoosePort(3);
    Click("btnLink");
    Click("btnCard");
    Click("btnWrite");
    EXPECT_EQ(LogLines(), Lines{"Error"});
    EXPECT_EQ(tones.tones.back(), Low);
    EXPECT_TRUE(CardReadWriteEnabled()) << "Write ends with every button enabled";
}

TEST_F(Operations, WriteDataTooLongToFrameIsNeverSent) {
    auto sim = StartSim(3);
    Open();
    ChoosePort(3);
    Click("btnLink");
    Click("btnCard");
    const int before = FramesSimulatorReceived();
    TypeWriteData(std::string(240, 'A')); // 21 + 240 characters: past the 255 a frame can carry
    Click("btnWrite");
    EXPECT_EQ(LogLines(), Lines{"Error"});
    EXPECT_EQ(tones.tones.back(), Low);
    EXPECT_EQ(FramesSimulatorReceived(), before) << "nothing, truncated or not, went on the wire";
}

// The request carries the write data in Windows-1252, as the Windows build sends it; a
// character the code page lacks is refused, never sent as a look-alike or "?".
TEST_F(Operations, WriteDataGoesInTheAnsiCodePage) {
    auto sim = StartSim(3);
    Open();
    ChoosePort(3);
    Click("btnLink");
    Click("btnCard");
    // Not hexadecimal digits: the simulated reader refuses the data, once it has come.
    TypeWriteData("café€");
    Click("btnWrite");
    std::ifstream log(home_ + "/sim.log");
    std::string line, last;
    while (std::getline(log, line))
        if (line.compare(0, 3, "rx ") == 0) last = line;
    EXPECT_NE(last.find(" 43 41 46 C9 80 "), std::string::npos) << last;

    const int before = FramesSimulatorReceived();
    TypeWriteData("naïve ā");
    Click("btnWrite");
    EXPECT_EQ(LogLines(), Lines{"Error"});
    EXPECT_EQ(tones.tones.back(), Low);
    EXPECT_EQ(FramesSimulatorReceived(), before);
}

TEST_F(Operations, TwoLinksInARowReuseThePort) {
    auto sim = StartSim(3);
    Open();
    ChoosePort(3);
    Click("btnLink");
    Click("btnLink");
    EXPECT_EQ(LogLines().size(), 4u);
    EXPECT_EQ(opener.opens, 1);
    EXPECT_EQ(FramesSimulatorReceived(), 4) << "S and V, twice";
}

TEST_F(Operations, AFailedLinkAfterAGoodOneDisablesTheCardButtons) {
    auto sim = StartSim(3);
    MissingPort(9);
    Open();
    ChoosePort(3);
    Click("btnLink");
    ASSERT_TRUE(CardReadWriteEnabled());
    ChoosePort(9);
    Click("btnLink");
    EXPECT_EQ(LogLines(), Lines{"Error!"});
    EXPECT_FALSE(Enabled("btnCard") || Enabled("btnRead") || Enabled("btnWrite"));
    EXPECT_NE(ReadRegistry().find("dword:00000003"), std::string::npos)
        << "port 3 stays remembered";
}

TEST_F(Operations, OperationsOnALostPortReportOpenFailure) {
    auto sim = StartSim(3);
    MissingPort(9);
    Open();
    ChoosePort(9);
    Click("btnLink");
    // The buttons are grey after a failed Link; clicking them from code shows the frame's text
    // for a port that can't be opened.
    frmMain->btnCardClick(nullptr);
    EXPECT_EQ(LogLines(), Lines{"Open COM Port [ 9 ] Error!"});
    EXPECT_EQ(tones.tones.back(), Low);
}

TEST_F(Operations, TheRememberedPortIsUsedAtTheNextStart) {
    auto sim = StartSim(5);
    Open();
    ChoosePort(5);
    Click("btnLink");
    vcl::Application->FreeForms();
    Open();
    EXPECT_EQ(Widget<QComboBox>("cmbPort")->currentText().toStdString(), "5");
    EXPECT_EQ(CurrentPort, 5);
}

TEST_F(Operations, AReaderThatCameBackWorksOnTheFirstClick) {
    auto sim = StartSim(3);
    Open();
    ChoosePort(3);
    Click("btnLink");
    ASSERT_EQ(LogLines().size(), 4u);
    sim->Stop(); // unplugged: its link in the port map goes with it
    const testing_support::Stopwatch stopwatch;
    Click("btnCard");
    const long long ms = stopwatch.Ms();
    // The dead port is seen before anything is sent, and COM3 is opened anew: it is not there.
    EXPECT_EQ(LogLines(), Lines{"Open COM Port [ 3 ] Error!"});
    EXPECT_LT(ms, testing_support::WallClockBound(700)) << "within the pause and the silence limit";
    sim = StartSim(3); // plugged back in: a new device behind COM3
    Click("btnCard");
    EXPECT_EQ(LogLines(), Lines{"Read ID Data = [ E004015012345678 ] ..... OK"})
        << "the first operation after the replug works, no Link in between";
    Click("btnLink");
    EXPECT_EQ(LogLines().size(), 4u);
    EXPECT_EQ(opener.opens, 3) << "the first open, the failed one while unplugged, the replug";
}

TEST_F(Operations, APortHeldByAnotherProgramFailsPromptly) {
    auto sim = StartSim(3);
    platform::OpenError failure;
    auto other = platform::SystemSerialOpener().Open(platform::PortAddress::Com(3), &failure);
    ASSERT_NE(other, nullptr) << "the other program holds COM3";
    Open();
    ChoosePort(3);
    const testing_support::Stopwatch stopwatch;
    Click("btnLink");
    const long long ms = stopwatch.Ms();
    EXPECT_EQ(LogLines(), Lines{"Error!"});
    // No exchange and no wait for the port to be free: the open's own time (a look at the other
    // processes' open files among it, slower on a busy machine), well under one exchange's bound.
    EXPECT_LT(ms, testing_support::WallClockBound(1000));
    EXPECT_EQ(ReaderLink::LastOpenError().kind, platform::OpenFailure::InUse);
    EXPECT_EQ(FramesSimulatorReceived(), 0) << "nothing was sent on the other program's line";
    // The other program's line is as it was: it still talks to the reader.
    other->SetTimeouts(ReaderLink::WorkTimeouts);
    const std::string request = ReaderLink::RequestFrame("S");
    ASSERT_TRUE(other->Write(reinterpret_cast<const uint8_t*>(request.data()), request.size()));
    std::string reply;
    uint8_t b = 0;
    for (int i = 0; i < 300 && (reply.empty() || reply.back() != '\r'); ++i)
        if (other->ReadByte(b) == platform::ReadOutcome::Byte) reply += static_cast<char>(b);
    EXPECT_EQ(reply, ReaderLink::ReplyFrame("SKS250001"));
}

TEST_F(Operations, BadWriteDataNeverMakesAMalformedFrame) {
    auto sim = StartSim(3);
    Open();
    ChoosePort(3);
    Click("btnLink");
    Click("btnCard");
    struct Case {
        std::string data;
        bool sent;
    } cases[] = {{"12G45678", true}, {"1234567", true}, {"", true}, {std::string(235, '1'), false}};
    for (const Case& c : cases) {
        const int before = FramesSimulatorReceived();
        TypeWriteData(c.data);
        Click("btnWrite");
        EXPECT_EQ(LogLines(), Lines{"Error"}) << c.data;
        EXPECT_EQ(tones.tones.back(), Low) << c.data;
        EXPECT_EQ(FramesSimulatorReceived(), before + (c.sent ? 1 : 0)) << c.data;
    }
    // Control bytes (pasted, or from a file with CRLF line ends) would split the frame.
    for (const std::string& data : {std::string("11111111\r\x01IE00401501234567800000DEADBEEF35\r"),
                                    std::string("12345678\r")}) {
        const int before = FramesSimulatorReceived();
        frmMain->edWrite->SetText(data);
        Click("btnWrite");
        EXPECT_EQ(LogLines(), Lines{"Error"});
        EXPECT_EQ(tones.tones.back(), Low);
        EXPECT_EQ(FramesSimulatorReceived(), before) << "nothing went on the wire";
    }
    std::ifstream log(home_ + "/sim.log");
    std::string line;
    while (std::getline(log, line))
        EXPECT_EQ(line.find("wrong checksum"), std::string::npos) << line;
}

// A stop signal closes the window as its close box would, so the port goes back as it was.
TEST_F(Operations, AStopSignalClosesTheWindowAndPutsThePortBack) {
    auto sim = StartSim(3);
    Open();
    ChoosePort(3);
    Click("btnLink");
    ASSERT_EQ(ReaderLink::CurrentPortState(), ReaderLink::PortState::Open);
    platform::StopSignalCell flag = 0;
    vcl::Application->CloseOnFlag(&flag);
    vcl::Application->CheckCloseFlag();
    EXPECT_FALSE(vcl::Application->Terminated()) << "no signal, no close";
    flag = SIGTERM;
    vcl::Application->CheckCloseFlag();
    EXPECT_TRUE(vcl::Application->Terminated());
    EXPECT_EQ(ReaderLink::CurrentPortState(), ReaderLink::PortState::None) << "FormClose ran";
    vcl::Application->CloseOnFlag(nullptr);
    platform::PortAddress com3 = platform::PortAddress::Com(3);
    EXPECT_NE(platform::SystemSerialOpener().Open(com3, nullptr), nullptr) << "the port is free";
}

// Whether the process catches the signal yet: its handler is in place (the mask of caught
// signals in /proc), however slowly it started.
bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

TEST(WindowProgram, EndsNormallyOnAStopSignal) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        testing_support::ChildProcess window({KAMPLO_WINDOW_PROGRAM});
        for (int waited = 0; waited < testing_support::WallClockBound(10000) &&
                             !CatchesSignal(window.Pid(), signal);
             waited += 10)
            usleep(10 * 1000);
        ASSERT_EQ(window.Wait(0), -2) << "still running before the signal";
        window.Signal(signal);
        EXPECT_EQ(window.Wait(testing_support::WallClockBound(10000)), 0)
            << "closed its window and returned, signal " << signal;
    }
}

// Records what the status log showed each time it was painted.
struct PaintWatch final : QObject {
    explicit PaintWatch(QListWidget* list) : list_(list) {
        list->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) lastPaintedCount = list_->count();
        return false;
    }
    QListWidget* list_;
    int lastPaintedCount = -1;
};

// The cleared log is on the screen before the exchange starts, so a reader that takes a moment
// to answer does not leave the previous operation's lines showing all the while.
TEST_F(Operations, TheClearedLogIsPaintedBeforeTheExchange) {
    auto sim = StartSim(3, {"--think", "100"});
    Open();
    ChoosePort(3);
    Click("btnLink");
    ASSERT_EQ(LogLines().size(), 4u);
    QApplication::processEvents();
    PaintWatch watch(Widget<QListWidget>("lstState"));
    int paintedWhenSent = -2;
    ReaderLink::ClosePort(); // opened anew, through a port that watches the request go out
    opener.onWrite = [&] {
        if (paintedWhenSent == -2) paintedWhenSent = watch.lastPaintedCount;
    };
    Click("btnCard");
    opener.onWrite = nullptr;
    EXPECT_EQ(paintedWhenSent, 0) << "what the log showed on the screen as the request went out";
}

// The keyboard keeps working across an operation: the button that started it has the focus
// again when the buttons come back, and Tab goes on from there.
TEST_F(Operations, TheFocusComesBackToTheButtonAfterAnOperation) {
    auto sim = StartSim(3);
    Open();
    QWidget* window = Widget<QWidget>("gbCard")->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ChoosePort(3);
    auto* link = Widget<QPushButton>("btnLink");
    link->setFocus();
    ASSERT_TRUE(link->hasFocus());
    Click("btnLink");
    EXPECT_EQ(QApplication::focusWidget(), link)
        << QApplication::focusWidget()->objectName().toStdString();
    auto* card = Widget<QPushButton>("btnCard");
    card->setFocus();
    Click("btnCard");
    EXPECT_EQ(QApplication::focusWidget(), card);
    QTest::keyClick(card, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Widget<QWidget>("cmbPort"))
        << "the next in tab order, not " << QApplication::focusWidget()->objectName().toStdString();
}

} // namespace
