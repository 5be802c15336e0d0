#include "Main.h"

#include "link/LogLines.h"
#include "link/ReaderLink.h"
#include "platform/Pause.h"
#include "platform/Tone.h"

using namespace vcl;

const std::string SerialSettings = "115200,n,8,1";
int CurrentPort = 1;
TfrmMain* frmMain = nullptr;

const char* const PortSettingKey = "\\Software\\LOBEN\\KAMPLO_Test";
const char* const PortSettingValue = "ScanCommNo";

namespace {

// A pause after opening, before the first request, that readers need after the line changes.
constexpr uint32_t SettleMs = 50;

struct Tone {
    uint32_t frequencyHz, durationMs;
};
constexpr Tone SuccessTone{1000, 300};
constexpr Tone FailureTone{300, 300};

void Sound(bool success) {
    const Tone& t = success ? SuccessTone : FailureTone;
    platform::Beep(t.frequencyHz, t.durationMs);
}

} // namespace

TfrmMain::TfrmMain() {
    RegisterHandler("btnLinkClick", [this](TObject* s) { btnLinkClick(s); });
    RegisterHandler("btnReadClick", [this](TObject* s) { btnReadClick(s); });
    RegisterHandler("btnWriteClick", [this](TObject* s) { btnWriteClick(s); });
    RegisterHandler("btnExitClick", [this](TObject* s) { btnExitClick(s); });
    RegisterHandler("btnCardClick", [this](TObject* s) { btnCardClick(s); });
    RegisterHandler("FormCreate", [this](TObject* s) { FormCreate(s); });
    RegisterHandler("FormClose", [this](TObject* s, TCloseAction& a) { FormClose(s, a); });
    LoadFromResource("TFRMMAIN");
    Bind(gbCard, "gbCard");
    Bind(lblID, "lblID");
    Bind(lblRead, "lblRead");
    Bind(lblWrite, "lblWrite");
    Bind(lblBlock, "lblBlock");
    Bind(edID, "edID");
    Bind(edRead, "edRead");
    Bind(edWrite, "edWrite");
    Bind(cmbFirst, "cmbFirst");
    Bind(gbCmd, "gbCmd");
    Bind(btnLink, "btnLink");
    Bind(btnRead, "btnRead");
    Bind(btnWrite, "btnWrite");
    Bind(btnExit, "btnExit");
    Bind(gbState, "gbState");
    Bind(lstState, "lstState");
    Bind(cmbBlock, "cmbBlock");
    Bind(lblFirst, "lblFirst");
    Bind(btnCard, "btnCard");
    Bind(cmbPort, "cmbPort");
    Bind(lblPort, "lblPort");
    if (OnCreate) OnCreate(this);
}

template <typename T> void TfrmMain::Bind(T*& field, const char* name) {
    field = Find<T>(name);
    if (!field)
        throw Exception(std::string("form TFRMMAIN has no ") + name + " of the right class");
}

void TfrmMain::Log(const std::string& line) {
    lstState->Items().Add(line);
}

void TfrmMain::SetButtonsEnabled(bool enabled) {
    if (!enabled) Screen->SetCursor(crHourGlass);
    for (TButton* b : {btnLink, btnExit, btnCard, btnRead, btnWrite})
        b->SetEnabled(enabled);
    if (enabled) Screen->SetCursor(crDefault);
}

// ---- Link -------------------------------------------------------------------------------

void TfrmMain::btnLinkClick(TObject*) {
    SetButtonsEnabled(false);
    lstState->Items().Clear();
    Application->ProcessMessages();
    CurrentPort = cmbPort->ItemIndex() + 1;

    bool success = false;
    if (ReaderLink::OpenPort(CurrentPort, SerialSettings)) {
        platform::Pause(SettleMs);
        Log(LogLines::LinkAttempt(CurrentPort));
        std::string serialNumber;
        if (ReaderLink::ReadSerialNumber(serialNumber)) {
            Log(LogLines::LinkOk(CurrentPort));
            Log(LogLines::ReaderSerialNumber(serialNumber));
            // A reader that does not tell its version is still linked.
            std::string version;
            if (ReaderLink::ReadVersion(version)) Log(LogLines::ReaderVersion(version));
            btnCard->SetEnabled(true);
            btnRead->SetEnabled(true);
            btnWrite->SetEnabled(true);
            SavePortSetting();
            success = true;
        }
    }
    Application->ProcessMessages();
    if (!success) Log(LogLines::Failed());
    Sound(success);
    // Card, Read and Write stay as the outcome left them.
    btnLink->SetEnabled(true);
    btnExit->SetEnabled(true);
    Screen->SetCursor(crDefault);
}

// ---- Card, Read, Write ------------------------------------------------------------------

void TfrmMain::RunOperation(TEdit* output, bool (TfrmMain::*work)()) {
    SetButtonsEnabled(false);
    lstState->Items().Clear();
    if (output) output->SetText("");
    Application->ProcessMessages();
    bool success = false;
    if (ReaderLink::OpenPort(CurrentPort, SerialSettings)) {
        platform::Pause(SettleMs);
        success = (this->*work)();
    } else {
        Log(LogLines::OpenPortError(CurrentPort));
    }
    Application->ProcessMessages();
    Sound(success);
    SetButtonsEnabled(true);
}

void TfrmMain::btnCardClick(TObject*) {
    RunOperation(edID, &TfrmMain::CardWork);
}
void TfrmMain::btnReadClick(TObject*) {
    RunOperation(edRead, &TfrmMain::ReadWork);
}
void TfrmMain::btnWriteClick(TObject*) {
    RunOperation(nullptr, &TfrmMain::WriteWork);
}

bool TfrmMain::CardWork() {
    std::string id;
    switch (ReaderLink::ReadCardId(id)) {
    case ReaderLink::CardAnswer::Card:
        edID->SetText(id);
        Log(LogLines::CardId(id));
        return true;
    case ReaderLink::CardAnswer::NoCard:
        // A valid answer: the reader works, there is just no card in its field.
        Log(LogLines::NoCard());
        return true;
    case ReaderLink::CardAnswer::NoReply:
        break;
    }
    Log(LogLines::Failed());
    return false;
}

bool TfrmMain::ReadWork() {
    std::string data;
    if (ReaderLink::ReadBlocks(edID->Text(), cmbFirst->Text(), cmbBlock->Text(), data)) {
        edRead->SetText(data);
        Log(LogLines::BlockData(data));
        return true;
    }
    Log(LogLines::Failed());
    return false;
}

bool TfrmMain::WriteWork() {
    // Data too long to frame is refused by the link, never sent cut short: a failure like any.
    if (ReaderLink::WriteBlocks(edID->Text(), cmbFirst->Text(), cmbBlock->Text(),
                                edWrite->Text())) {
        Log(LogLines::WriteData(edWrite->Text()));
        return true;
    }
    Log(LogLines::WriteFailed());
    return false;
}

// ---- Exit and close -----------------------------------------------------------------------

void TfrmMain::btnExitClick(TObject*) {
    Close();
}

void TfrmMain::FormClose(TObject*, TCloseAction&) {
    ReaderLink::ClosePort();
}

// ---- The remembered port --------------------------------------------------------------------

void TfrmMain::FormCreate(TObject*) {
    CurrentPort = 1;
    {
        // Read access is enough to load, and is what a user without administrator rights has.
        TRegistry registry(RegistryAccess::Read);
        try {
            registry.SetRootKey(RootKey::LocalMachine);
            if (registry.OpenKey(PortSettingKey, false)) {
                CurrentPort = registry.ValueExists(PortSettingValue)
                                  ? registry.ReadInteger(PortSettingValue)
                                  : 1;
                registry.CloseKey();
            }
        } catch (...) {
            // A value that is not an integer leaves port 1, without a word.
        }
    }
    cmbPort->SetItemIndex(CurrentPort - 1);
}

void TfrmMain::SavePortSetting() {
    TRegistry registry;
    try {
        registry.SetRootKey(RootKey::LocalMachine);
        if (registry.OpenKey(PortSettingKey, true)) {
            registry.WriteInteger(PortSettingValue, CurrentPort);
            registry.CloseKey();
        }
    } catch (...) {
        // Nothing to report: the port is simply not remembered.
    }
}
