// Forms and the application on Windows: the form's top-level window of its own class (with the
// form's cursor and the program's icon), the factory of the widget set, and the message loop,
// in which Tab and the Alt accelerators go through IsDialogMessage.
#include "Win32Controls.h"
#include "vcl/Forms.h"

// After windows.h, whose types it uses.
#include <commctrl.h>

#include <map>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace vcl::win32 {
namespace {

// The system's pixel density: GetDpiForSystem where Windows has it (10, 1607 on), else the
// screen's LOGPIXELSY. A program that declares no awareness of densities is told 96.
int SystemPixelsPerInch() {
    using GetDpiForSystemFunction = UINT(WINAPI*)();
    static const auto getDpiForSystem = reinterpret_cast<GetDpiForSystemFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForSystem")));
    if (getDpiForSystem) return static_cast<int>(getDpiForSystem());
    HDC screen = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi > 0 ? ppi : 96;
}

HFONT FormFont(const TFont& font) {
    static std::map<std::pair<std::string, int>, HFONT> fonts;
    auto key = std::make_pair(font.Name, font.Height);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    HFONT f = CreateFontA(font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
    fonts[key] = f;
    return f;
}

class Win32Form;

BOOL CALLBACK TakeFormFont(HWND child, LPARAM font) {
    if (Win32Widget* widget = Win32Widget::Of(child))
        widget->TakeFont(reinterpret_cast<HFONT>(font));
    return TRUE;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The application's own window, as the class library has it: never seen itself (it has no
// size), it carries the application's title on the taskbar button and owns the forms, which
// therefore have no taskbar buttons of their own. Minimizing the main form minimizes it;
// clicking its taskbar button brings the main form back.
HWND applicationWindow = nullptr;
constexpr UINT ActivateMainForm = WM_APP + 1;
constexpr UINT RunQueuedCalls = WM_APP + 2;

HWND MainFormHandle();

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND form = MainFormHandle();
    switch (msg) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_RESTORE && form) {
            DefWindowProcA(hwnd, msg, wParam, lParam);
            ShowWindow(form, SW_SHOW);
            SetForegroundWindow(form);
            return 0;
        }
        break;
    case WM_ACTIVATE:
        // The taskbar button activates this window: the main form is what the user wants.
        // Activating another window while this activation runs is not allowed: after it.
        if (LOWORD(wParam) != WA_INACTIVE) PostMessageA(hwnd, ActivateMainForm, 0, 0);
        return 0;
    case ActivateMainForm:
        if (form && IsWindowVisible(form) && !IsIconic(hwnd)) SetActiveWindow(form);
        return 0;
    case RunQueuedCalls:
        // Posted messages come before paints: a form just shown is painted first, so that
        // the queued work (a look through the system's devices) never holds up its picture.
        if (form && IsWindowVisible(form))
            RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Application->RunQueuedCalls();
        return 0;
    case WM_CLOSE:
        if (form) PostMessageA(form, WM_CLOSE, 0, 0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND ApplicationWindow() {
    if (applicationWindow) return applicationWindow;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ApplicationProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(1));
    wc.lpszClassName = "TApplication";
    RegisterClassExA(&wc);
    applicationWindow =
        CreateWindowExA(0, "TApplication", "",
                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                        0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    return applicationWindow;
}

const char* RegisterFormClass(const TForm& form) {
    static std::map<std::string, bool> registered;
    const std::string name =
        form.FormClassName().empty() ? std::string("TForm") : form.FormClassName();
    if (!registered[name]) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FormProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        // The form's own cursor (an I-beam, say) is shown through WM_SETCURSOR, so that it
        // can change while the form is shown.
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(1));
        wc.lpszClassName = name.c_str();
        RegisterClassExA(&wc);
        registered[name] = true;
    }
    return registered.find(name)->first.c_str();
}

class Win32Form final : public Win32Control<WSForm> {
public:
    explicit Win32Form(TForm& form) : form_(form) {
        HWND hwnd = CreateWindowExA(
            WS_EX_CONTROLPARENT, RegisterFormClass(form), form.Caption().c_str(),
            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, form.Width(),
            form.Height(), ApplicationWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
        Attach(hwnd, FormFont(form.Font()));
    }

    void SetFont(const TFont& font) override {
        const HFONT handle = FormFont(font);
        TakeFont(handle);
        // Every control on the form is shown in the form's font.
        EnumChildWindows(Hwnd(), TakeFormFont, reinterpret_cast<LPARAM>(handle));
    }
    void SetPosition(TPosition position) override {
        position_ = position;
        placeByPosition_ = true;
    }

    void SetBounds(int left, int top, int width, int height) override {
        // A centred form is centred when it is shown, or told its position again; where it goes
        // otherwise (to another monitor, say) is the user's.
        if (position_ != TPosition::poDesigned && placeByPosition_) {
            RECT area{};
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
            left = area.left + (area.right - area.left - width) / 2;
            top = area.top + (area.bottom - area.top - height) / 2;
        }
        MoveWindow(Hwnd(), left, top, width, height, TRUE);
        if (shown_) placeByPosition_ = false;
    }

    void SetVisible(bool visible) override {
        if (visible) {
            shown_ = true;
            placeByPosition_ = false;
        }
        // The taskbar button comes and goes with the main form.
        ShowWindow(ApplicationWindow(), visible ? SW_SHOWNOACTIVATE : SW_HIDE);
        ShowWindow(Hwnd(), visible ? SW_SHOW : SW_HIDE);
        if (!visible) return;
        UpdateWindow(Hwnd());
        // The first control in tab order has the focus, as in a dialog.
        if (HWND first = GetNextDlgTabItem(Hwnd(), nullptr, FALSE)) SetFocus(first);
    }

    // Windows keeps the focus order of dialog navigation as the creation order, which the
    // controls already follow.
    void Created() override {}

    // The close box asks the form, which decides: it runs OnClose, hides, and ends the
    // application.
    void CloseAsked() { form_.Close(); }

    // Moved to a monitor of another density: the form scales to it and takes the rectangle
    // Windows suggests, which keeps it under the mouse and the same size to the eye.
    void DensityChanged(int ppi, const RECT& suggested) {
        form_.MonitorDensityChanged(ppi, suggested.left, suggested.top,
                                    suggested.right - suggested.left,
                                    suggested.bottom - suggested.top);
    }

private:
    TForm& form_;
    TPosition position_ = TPosition::poDesigned;
    bool shown_ = false, placeByPosition_ = false;
};

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    LRESULT result = HandleContainerMessage(hwnd, msg, wParam, lParam, &handled);
    if (handled) return result;
    // Minimizing the main form minimizes the application, whose taskbar button brings it back.
    if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MINIMIZE && applicationWindow) {
        ShowWindow(hwnd, SW_HIDE);
        ShowWindow(applicationWindow, SW_MINIMIZE);
        return 0;
    }
    if (msg == WM_DPICHANGED && lParam) {
        if (auto* form = static_cast<Win32Form*>(Win32Widget::Of(hwnd)))
            form->DensityChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    }
    if (msg == WM_CLOSE) {
        // Every form window is a Win32Form's: the class is registered for forms alone.
        if (auto* form = static_cast<Win32Form*>(Win32Widget::Of(hwnd))) form->CloseAsked();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MainFormHandle() {
    TForm* main = Application->MainForm();
    return main && main->Widget() ? static_cast<HWND>(main->Widget()->Handle()) : nullptr;
}

void Dispatch(HWND form, MSG& msg) {
    if (form && IsWindow(form) && IsDialogMessageW(form, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

class Win32WidgetSet final : public WidgetSet {
public:
    void Initialize() override {
        if (initialized_) return;
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        initialized_ = true;
    }

    void Run(TForm&) override {
        HWND form = MainFormHandle();
        // A thread timer: its WM_TIMER comes with no window, for the close flag.
        const UINT_PTR closeFlag = SetTimer(nullptr, 0, 50, nullptr);
        MSG msg;
        while (!Application->Terminated()) {
            BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0 || got == -1) break;
            if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == closeFlag) {
                Application->CheckCloseFlag();
                continue;
            }
            Dispatch(form, msg);
        }
        KillTimer(nullptr, closeFlag);
    }

    void ProcessMessages() override {
        HWND form = MainFormHandle();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Seen here, the quit would be lost to the loop in Run: post it again.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            Dispatch(form, msg);
        }
    }

    void Terminate() override { PostQuitMessage(0); }

    void WakeForQueuedCalls() override { PostMessageA(ApplicationWindow(), RunQueuedCalls, 0, 0); }

    void SetScreenCursor(TCursor cursor) override {
        screenCursor = cursor;
        SetCursor(LoadCursor(nullptr, cursor == crHourGlass ? IDC_WAIT : IDC_ARROW));
    }

    void ShowException(const std::string& title, const std::string& message) override {
        MessageBoxA(nullptr, message.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
    }

    void SetApplicationTitle(const std::string& title) override {
        SetWindowTextA(ApplicationWindow(), title.c_str());
    }

    int ScreenPixelsPerInch() override { return SystemPixelsPerInch(); }

private:
    bool initialized_ = false;
};

} // namespace
} // namespace vcl::win32

namespace vcl {

WidgetSet& TheWidgetSet() {
    static win32::Win32WidgetSet widgetSet;
    return widgetSet;
}

std::unique_ptr<WSForm> widgetset::CreateForm(TForm& form) {
    return std::make_unique<win32::Win32Form>(form);
}

} // namespace vcl
