// kamplo-ic-test: the entry point. Builds the application and its main window and runs the
// message loop until the window closes.
#include "ui/Main.h"

#include "vcl/Forms.h"

int RunKamploIcTest() {
    using namespace vcl;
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
