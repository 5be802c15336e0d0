// kamplo-ic-test: the entry point. Builds the application and its main window and runs the
// message loop until the window closes.
#include "ui/Main.h"

#include "StartTimes.h"

#include "platform/StopSignals.h"
#include "vcl/Forms.h"
#include "vcl/Registry.h"

#include <iostream>

namespace {
platform::StopSignalCell stopSignal = 0;
} // namespace

int RunKamploIcTest() {
    using namespace vcl;
    TellStartStepsWhenAsked();
    // A signal to stop (SIGTERM from a session that ends, Ctrl+C in the terminal it was started
    // from) ends the exchange in progress and closes the window as its close box would, so the
    // port is put back before the program ends.
    platform::CatchStopSignals(&stopSignal);
    Application->CloseOnFlag(&stopSignal);
    vcl::OnRegistryProblem([](const std::string& where, const std::string& problem) {
        std::cerr << "kamplo-ic-test: " << where << ": " << problem
                  << "; the remembered port is neither read from it nor saved in it, and the "
                     "file is left as it is"
                  << std::endl;
    });
    try {
        Application->Initialize();
        Application->SetTitle("KAMPLO-IC Test");
        Application->CreateForm(frmMain);
        frmMain->StopFlag = &stopSignal;
        frmMain->OnDiagnostic = [](const std::string& line) {
            std::cerr << "kamplo-ic-test: " << line << std::endl;
        };
        Application->Run();
        Application->FreeForms();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(""));
    }
    return 0;
}
