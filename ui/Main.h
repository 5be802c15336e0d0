// The main window: its controls (built from the form description TFRMMAIN), the four reader
// operations behind its buttons, and the remembered port.
#pragma once

#include "ops/ReaderOperations.h"
#include "platform/StopSignals.h"
#include "vcl/Forms.h"
#include "vcl/Registry.h"

#include <csignal>
#include <functional>
#include <string>

// The Main unit's state: the line settings every open uses, and the port of the last Link.
extern const std::string SerialSettings;
extern int CurrentPort;

class TfrmMain : public vcl::TForm {
public:
    TfrmMain();

    // Controls, in their order of declaration.
    vcl::TGroupBox* gbCard = nullptr;
    vcl::TLabel* lblID = nullptr;
    vcl::TLabel* lblRead = nullptr;
    vcl::TLabel* lblWrite = nullptr;
    vcl::TLabel* lblBlock = nullptr;
    vcl::TEdit* edID = nullptr;
    vcl::TEdit* edRead = nullptr;
    vcl::TEdit* edWrite = nullptr;
    vcl::TComboBox* cmbFirst = nullptr;
    vcl::TGroupBox* gbCmd = nullptr;
    vcl::TButton* btnLink = nullptr;
    vcl::TButton* btnRead = nullptr;
    vcl::TButton* btnWrite = nullptr;
    vcl::TButton* btnExit = nullptr;
    vcl::TGroupBox* gbState = nullptr;
    vcl::TListBox* lstState = nullptr;
    vcl::TComboBox* cmbBlock = nullptr;
    vcl::TLabel* lblFirst = nullptr;
    vcl::TButton* btnCard = nullptr;
    vcl::TComboBox* cmbPort = nullptr;
    vcl::TLabel* lblPort = nullptr;

    // Event handlers, in their order of declaration.
    void btnLinkClick(vcl::TObject* sender);
    void btnReadClick(vcl::TObject* sender);
    void btnWriteClick(vcl::TObject* sender);
    void btnExitClick(vcl::TObject* sender);
    void btnCardClick(vcl::TObject* sender);
    void FormCreate(vcl::TObject* sender);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);

    // Set by the program before its message loop: a flag that ends the exchange in progress
    // while it is non-zero (a stop signal), and where the window's diagnostics go (its
    // stderr). Null and empty: neither.
    const platform::StopSignalCell* StopFlag = nullptr;
    std::function<void(const std::string& line)> OnDiagnostic;

    // Hour-glass before the buttons go grey; normal cursor after they come back.
    void SetButtonsEnabled(bool enabled);
    // Remembers CurrentPort in the registry.
    void SavePortSetting();
    // The port list's tooltip: where the selected port leads and whether a device is there;
    // after a failed Link, also why it failed.
    void ShowWherePortLeads(const std::string& linkFailure = "");

private:
    template <typename T> void Bind(T*& field, const char* name);
    // The port of the last Link, with the line settings, settled before every operation.
    ops::Target Port() const;
    // Adds each line to the status log as the operation reports it.
    ops::LineSink LogSink();
    // The common frame of Card, Read and Write around their work; `output` is cleared first.
    void RunOperation(vcl::TEdit* output, const std::function<ops::Outcome()>& work);

    // True while an operation runs: a click that its ProcessMessages delivers (one made while
    // the exchange ran, on a button the operation had enabled again) starts nothing.
    bool operating_ = false;
    class Operating;
};

extern TfrmMain* frmMain;
