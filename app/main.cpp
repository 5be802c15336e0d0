// kamplo-ic-test: the entry point. Builds the application and its main window and runs the
// message loop until the window closes.
#include "ui/Main.h"

#include "link/ReaderLink.h"
#include "platform/StopSignals.h"
#include "vcl/Forms.h"

namespace {
volatile std::sig_atomic_t stopSignal = 0;
} // namespace

int RunKamploIcTest() {
    using namespace vcl;
    // A signal to stop (SIGTERM from a session that ends, Ctrl+C in the terminal it was started
    // from) ends the exchange in progress and closes the window as its close box would, so the
    // port is put back before the program ends.
    platform::CatchStopSignals(&stopSignal);
    ReaderLink::UseCancelFlag(&stopSignal);
    Application->CloseOnFlag(&stopSignal);
    try {
        Application->Initialize();
        Application->SetTitle("KAMPLO-IC Test");
        Application->CreateForm(frmMain);
        Application->Run();
        Application->FreeForms();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(""));
    }
    return 0;
}
