#include "Main.h"

#include "PortSetting.h"
#include "Wording.h"

#include "link/ReaderLink.h"
#include "ops/ReaderOperations.h"
#include "platform/SerialDevices.h"
#include "platform/Tone.h"
#include "vcl/StartSteps.h"

using namespace vcl;

const std::string SerialSettings = ops::LineSettingsText;
int CurrentPort = 1;
TfrmMain* frmMain = nullptr;

namespace {

struct Tone {
    uint32_t frequencyHz, durationMs;
};
constexpr Tone SuccessTone{1000, 300};
constexpr Tone FailureTone{300, 300};

// The high tone for an operation that did its job: a Card that found no card did too.
void Sound(const ops::Outcome& outcome) {
    const bool success =
        outcome.verdict == ops::Verdict::Ok || outcome.verdict == ops::Verdict::NoCard;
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
    StartStep("form read");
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
    cmbPort->SetShowHint(true);
    cmbPort->OnChange = [this](TObject*) { ShowWherePortLeads(); };
    if (OnCreate) OnCreate(this);
}

template <typename T> void TfrmMain::Bind(T*& field, const char* name) {
    field = Find<T>(name);
    if (!field)
        throw Exception(std::string("form TFRMMAIN has no ") + name + " of the right class");
}

class TfrmMain::Operating {
public:
    explicit Operating(bool& flag) : flag_(flag) { flag_ = true; }
    ~Operating() { flag_ = false; }
    Operating(const Operating&) = delete;
    Operating& operator=(const Operating&) = delete;

private:
    bool& flag_;
};

void TfrmMain::SetButtonsEnabled(bool enabled) {
    if (!enabled) Screen->SetCursor(crHourGlass);
    for (TButton* b : {btnLink, btnExit, btnCard, btnRead, btnWrite})
        b->SetEnabled(enabled);
    if (enabled) Screen->SetCursor(crDefault);
}

// ---- Link -------------------------------------------------------------------------------

ops::Target TfrmMain::Port() const {
    ops::Target target{
        platform::PortAddress::Com(CurrentPort), SerialSettings, ops::Settle::EveryOperation, {}};
    target.control.cancel = StopFlag;
    // A reader that never ends its reply must not keep the window waiting.
    target.control.exchangeLimitMs = ReaderLink::LongestExchangeMs;
    return target;
}

void TfrmMain::btnLinkClick(TObject*) {
    if (operating_) return;
    const Operating operating(operating_);
    SetButtonsEnabled(false);
    lstState->Items().Clear();
    Application->ProcessMessages();
    CurrentPort = cmbPort->ItemIndex() + 1;

    const ops::Outcome link = ops::Link(Port(), LogSink());
    const bool linked = link.verdict == ops::Verdict::Ok;
    if (linked) {
        btnCard->SetEnabled(true);
        btnRead->SetEnabled(true);
        btnWrite->SetEnabled(true);
        SavePortSetting();
    }
    Application->ProcessMessages();
    ops::ReportLinkFailure(link, LogSink());
    const std::string reason = linked ? "" : ui::LinkFailureReason(Port().address, link);
    if (!reason.empty() && OnDiagnostic) OnDiagnostic("Link: " + reason);
    ShowWherePortLeads(reason);
    Sound(link);
    // Card, Read and Write stay as the outcome left them.
    btnLink->SetEnabled(true);
    btnExit->SetEnabled(true);
    Screen->SetCursor(crDefault);
}

// ---- Card, Read, Write ------------------------------------------------------------------

ops::LineSink TfrmMain::LogSink() {
    return [this](const std::string& line) { lstState->Items().Add(line); };
}

void TfrmMain::RunOperation(TEdit* output, const std::function<ops::Outcome()>& work) {
    if (operating_) return;
    const Operating operating(operating_);
    SetButtonsEnabled(false);
    lstState->Items().Clear();
    if (output) output->SetText("");
    Application->ProcessMessages();
    const ops::Outcome outcome = work();
    Application->ProcessMessages();
    Sound(outcome);
    SetButtonsEnabled(true);
}

void TfrmMain::btnCardClick(TObject*) {
    RunOperation(edID, [this] {
        ops::Outcome card = ops::Card(Port(), LogSink());
        if (card.verdict == ops::Verdict::Ok) edID->SetText(card.cardId);
        return card;
    });
}

void TfrmMain::btnReadClick(TObject*) {
    RunOperation(edRead, [this] {
        ops::Outcome read =
            ops::Read(Port(), edID->Text(), cmbFirst->Text(), cmbBlock->Text(), LogSink());
        if (read.verdict == ops::Verdict::Ok) edRead->SetText(read.blockData);
        return read;
    });
}

void TfrmMain::btnWriteClick(TObject*) {
    // Data the link can't frame (too long, or holding control characters) is refused, never
    // sent cut short or split: a failure like any.
    RunOperation(nullptr, [this] {
        return ops::Write(Port(), edID->Text(), cmbFirst->Text(), cmbBlock->Text(), edWrite->Text(),
                          LogSink());
    });
}

// ---- Exit and close -----------------------------------------------------------------------

void TfrmMain::btnExitClick(TObject*) {
    if (operating_) return; // the port is put back when the window closes, not mid-exchange
    Close();
}

void TfrmMain::FormClose(TObject*, TCloseAction&) {
    ReaderLink::ClosePort();
}

// ---- The remembered port --------------------------------------------------------------------

void TfrmMain::FormCreate(TObject*) {
    // A missing key or value, or one that is not an integer, leaves port 1 without a word.
    CurrentPort = ui::ReadRememberedPort().port;
    StartStep("remembered port read");
    // Item n-1 is COM n; a number below 1 selects nothing (and the lowest integer must not
    // overflow on the way).
    cmbPort->SetItemIndex(CurrentPort >= 1 ? CurrentPort - 1 : -1);
    // Where the port leads takes a look through the system's devices: the tooltip comes right
    // after the window first shows, as no pointer can rest on the list before then.
    Application->QueueAsyncCall([this] {
        ShowWherePortLeads();
        StartStep("port's tooltip made");
    });
}

void TfrmMain::ShowWherePortLeads(const std::string& linkFailure) {
    const int index = cmbPort->ItemIndex();
    std::string hint = index < 0 ? "" : ui::PortLeadText(platform::WhereComPortLeads(index + 1));
    if (!linkFailure.empty()) hint += (hint.empty() ? "" : "\n") + ("Link failed: " + linkFailure);
    cmbPort->SetHint(hint);
}

void TfrmMain::SavePortSetting() {
    TRegistry registry;
    try {
        registry.SetRootKey(RootKey::LocalMachine);
        if (registry.OpenKey(ui::PortSettingKey, true)) {
            registry.WriteInteger(ui::PortSettingValue, CurrentPort);
            registry.CloseKey();
        }
    } catch (...) {
        // Nothing to report: the port is simply not remembered.
    }
}
