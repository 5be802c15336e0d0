// The reader link on Windows through the real comm calls: run under Wine, with COM ports that
// with-sims.sh links to simulated readers (COM3 answering, COM4 silent, COM5 one that can be
// unplugged and plugged back, COM9 missing).
#include "cli/Wording.h"
#include "link/ReaderLink.h"
#include "platform/SerialDevices.h"
#include "support/Stopwatch.h"
#include "ui/Wording.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <setupapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace ReaderLink;

namespace {

constexpr int ReaderPort = 3, SilentPort = 4, ReplugPort = 5, MissingPort = 9;
const char* const Settings = "115200,n,8,1";
const std::string CardId = "E004015012345678";

class WineComPort : public ::testing::Test {
protected:
    void TearDown() override { ClosePort(); }
};

TEST_F(WineComPort, EveryCommandRoundTrips) {
    ASSERT_TRUE(OpenPort(ReaderPort, Settings));
    std::string serial, version, id, data;
    ASSERT_TRUE(ReadSerialNumber(serial));
    EXPECT_EQ(serial, "KS250001");
    ASSERT_TRUE(ReadVersion(version));
    EXPECT_EQ(version, "KAMPLO-IC R 1.50");
    ASSERT_EQ(ReadCardId(id), CardAnswer::Card);
    EXPECT_EQ(id, CardId);
    ASSERT_TRUE(WriteBlocks(id, "10", "00", "A5A55A5A"));
    ASSERT_TRUE(ReadBlocks(id, "10", "00", data));
    EXPECT_EQ(data, "A5A55A5A");
}

TEST_F(WineComPort, TheLineAndTimeoutsAreSetAndPutBack) {
    platform::OpenError failure;
    platform::CommTimeouts before{};
    {
        auto port =
            platform::SystemSerialOpener().Open(platform::PortAddress::Com(ReaderPort), &failure);
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(port->GetTimeouts(before));
    }
    ASSERT_TRUE(OpenPort(ReaderPort, Settings));
    ClosePort();
    auto port =
        platform::SystemSerialOpener().Open(platform::PortAddress::Com(ReaderPort), &failure);
    ASSERT_NE(port, nullptr);
    platform::CommTimeouts after{};
    ASSERT_TRUE(port->GetTimeouts(after));
    EXPECT_EQ(after, before);
}

TEST_F(WineComPort, NoReplyEndsJustAfterTheSilenceLimit) {
    ASSERT_TRUE(OpenPort(SilentPort, Settings));
    const testing_support::Stopwatch stopwatch;
    EXPECT_FALSE(SendCommand("S"));
    const long long ms = stopwatch.Ms();
    EXPECT_GE(ms, 300);
    EXPECT_LE(ms, testing_support::WallClockBound(450));
    std::printf("no-reply exchange under Wine: %lld ms\n", static_cast<long long>(ms));
}

TEST_F(WineComPort, AMissingDeviceFailsAndIsTriedAgain) {
    EXPECT_FALSE(OpenPort(MissingPort, Settings));
    EXPECT_EQ(CurrentPortState(), PortState::Failed);
    EXPECT_EQ(LastOpenError().kind, platform::OpenFailure::NoSuchDevice);
    EXPECT_EQ(LastOpenError().device, "\\\\.\\COM" + std::to_string(MissingPort))
        << "COM ports open by the \\\\.\\ name, below 10 too";
    EXPECT_EQ(LastOpenError().osCode, 2) << "ERROR_FILE_NOT_FOUND for a dangling COM link";
    EXPECT_FALSE(OpenPort(0, Settings));
    EXPECT_TRUE(OpenPort(ReaderPort, Settings));
}

// Exclusive opening is not checked here: Wine does not enforce share mode 0 on a COM port
// (a second CreateFileA in the same prefix succeeds), while Windows refuses it.

// Unplugs or plugs back the reader behind COM5 through with-sims.sh, and waits until it is done.
bool Replug(const char* what, const char* done) {
    const char* dir = std::getenv("KAMPLO_REPLUG_DIR");
    if (!dir) return false;
    std::string windowsDir = std::string("Z:") + dir;
    for (char& c : windowsDir)
        if (c == '/') c = '\\';
    std::ofstream(windowsDir + "\\" + what + std::to_string(ReplugPort)).put('\n');
    const std::string doneFile = windowsDir + "\\" + done + std::to_string(ReplugPort);
    // Up to 40 s: with-sims gives a simulator 30 s to start on a busy machine.
    for (int i = 0; i < 4000; ++i) {
        if (GetFileAttributesA(doneFile.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(WineComPort, AReaderPluggedBackWorksOnTheFirstTry) {
    std::string serial;
    ASSERT_TRUE(OpenPort(ReplugPort, Settings));
    ASSERT_TRUE(ReadSerialNumber(serial));
    ASSERT_TRUE(Replug("unplug", "unplugged"));
    ASSERT_TRUE(Replug("plug", "plugged"));
    // No operation in between: the handle still open is the dead one, and its reads return
    // nothing while its other calls fail with ERROR_NOT_READY.
    ASSERT_TRUE(OpenPort(ReplugPort, Settings));
    EXPECT_TRUE(ReadSerialNumber(serial)) << "the first exchange after the replug";
    EXPECT_EQ(serial, "KS250001");

    // And with a failed operation while it is away: no reader, then the reader again.
    ASSERT_TRUE(Replug("unplug", "unplugged"));
    EXPECT_FALSE(OpenPort(ReplugPort, Settings) && ReadSerialNumber(serial));
    ASSERT_TRUE(Replug("plug", "plugged"));
    ASSERT_TRUE(OpenPort(ReplugPort, Settings));
    EXPECT_TRUE(ReadSerialNumber(serial));
}

// A device of the Ports class as a USB adapter's driver would register it, removed afterwards.
class RegisteredPort {
public:
    explicit RegisteredPort(int number) {
        const GUID ports = {
            0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
        set_ = SetupDiCreateDeviceInfoList(&ports, nullptr);
        info_.cbSize = sizeof info_;
        const std::wstring com = L"COM" + std::to_wstring(number);
        if (set_ == INVALID_HANDLE_VALUE ||
            !SetupDiCreateDeviceInfoW(set_, L"USB\\VID_0403&PID_6001\\A50285BI", &ports, nullptr,
                                      nullptr, 0, &info_))
            return;
        const std::wstring friendly = L"USB Serial Port (" + com + L")";
        const wchar_t hardware[] = L"USB\\VID_0403&PID_6001&REV_0600\0";
        SetProperty(SPDRP_HARDWAREID, hardware, sizeof hardware);
        SetProperty(SPDRP_FRIENDLYNAME, friendly.c_str(), (friendly.size() + 1) * 2);
        SetProperty(SPDRP_MFG, L"FTDI", 10);
        SetProperty(SPDRP_SERVICE, L"FTDIBUS", 16);
        if (!SetupDiRegisterDeviceInfo(set_, &info_, 0, nullptr, nullptr, nullptr)) return;
        HKEY key =
            SetupDiCreateDevRegKeyW(set_, &info_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        if (key == INVALID_HANDLE_VALUE) return;
        registered_ =
            RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(com.c_str()),
                           static_cast<DWORD>((com.size() + 1) * 2)) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    ~RegisteredPort() {
        if (set_ == INVALID_HANDLE_VALUE) return;
        SetupDiRemoveDevice(set_, &info_);
        SetupDiDestroyDeviceInfoList(set_);
    }
    bool Registered() const { return registered_; }

private:
    void SetProperty(DWORD property, const wchar_t* value, size_t bytes) {
        SetupDiSetDeviceRegistryPropertyW(set_, &info_, property,
                                          reinterpret_cast<const BYTE*>(value),
                                          static_cast<DWORD>(bytes));
    }
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA info_{};
    bool registered_ = false;
};

TEST(WinePortListing, APortsClassDeviceIsListedWithDeviceManagersNames) {
    RegisteredPort adapter(23);
    ASSERT_TRUE(adapter.Registered());
    const auto devices = platform::ListSerialDevices();
    auto it = std::find_if(devices.begin(), devices.end(),
                           [](const platform::SerialDevice& d) { return d.device == "COM23"; });
    ASSERT_NE(it, devices.end());
    EXPECT_EQ(it->description, "USB Serial Port (COM23)");
    EXPECT_EQ(it->manufacturer, "FTDI");
    EXPECT_EQ(it->driver, "FTDIBUS");
    EXPECT_EQ(it->vendorId + ":" + it->productId, "0403:6001");
    EXPECT_EQ(it->serialNumber, "A50285BI");
    EXPECT_EQ(it->comPorts, std::vector<int>{23});
    EXPECT_EQ(ui::PortLeadText(platform::WhereComPortLeads(23)),
              "COM23 \u2192 USB Serial Port (COM23), present");
    EXPECT_NE(cli::RenumberAdvice(23).find("Device Manager"), std::string::npos);
    EXPECT_EQ(ui::PortLeadText(platform::WhereComPortLeads(24)),
              "COM24: not among the ports the system lists");
}

} // namespace
