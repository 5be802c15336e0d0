// kamplo-ic-test.exe under Wine, driven from outside through standard Win32 messages, as UI
// automation would: find the window, select the port, click buttons, read the list and fields.
// with-sims.sh links COM3 to a simulated reader, COM4 to a silent one, COM5 to one without a
// card, and COM9 to a missing device.
#include "vcl/FormReader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD WaitMs = 15000;
const char* const SettingKey = "Software\\LOBEN\\KAMPLO_Test";

// Control IDs are 100 + the control's place in the form description.
int IdOf(const std::string& name) {
    static vcl::FormObject form;
    static bool loaded = [] {
        std::string error;
        return vcl::ReadFormDescription(vcl::LoadFormResource("TFRMMAIN"), form, error);
    }();
    EXPECT_TRUE(loaded);
    int place = 0;
    std::vector<const vcl::FormObject*> pending;
    for (auto it = form.children.rbegin(); it != form.children.rend(); ++it)
        pending.push_back(&*it);
    while (!pending.empty()) {
        const vcl::FormObject* o = pending.back();
        pending.pop_back();
        if (o->name == name) return 100 + place;
        ++place;
        for (auto it = o->children.rbegin(); it != o->children.rend(); ++it)
            pending.push_back(&*it);
    }
    ADD_FAILURE() << "no control " << name;
    return -1;
}

std::string ProgramPath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    p = p.substr(0, p.find_last_of('\\')); // build\win64\tests
    p = p.substr(0, p.find_last_of('\\')); // build\win64
    return p + "\\kamplo-ic-test.exe";
}

LRESULT Send(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(w, msg, wp, lp, SMTO_NORMAL, WaitMs, &result);
    return static_cast<LRESULT>(result);
}

class Program {
public:
    Program() {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        std::string command = "\"" + ProgramPath() + "\"";
        // Wine now and then refuses a start just after the last program in the prefix ended
        // (ERROR_INTERNAL_ERROR); a moment later it starts.
        bool started = false;
        DWORD error = 0;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            if (attempt > 0) Sleep(300);
            started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &si, &pi_) != 0;
            if (!started) error = GetLastError();
        }
        if (!started) {
            ADD_FAILURE() << "cannot start " << command << ": " << error;
            return;
        }
        WaitForInputIdle(pi_.hProcess, WaitMs);
        for (DWORD waited = 0; !window_ && waited < WaitMs; waited += 50) {
            window_ = FindWindowA("TfrmMain", nullptr);
            if (!window_) Sleep(50);
        }
        EXPECT_NE(window_, nullptr) << "no TfrmMain window";
        // Found as soon as it is created: it is the form once it shows with its caption.
        for (DWORD waited = 0;
             window_ && waited < WaitMs && !(IsWindowVisible(window_) && !TextOf(window_).empty());
             waited += 50)
            Sleep(50);
    }
    ~Program() {
        if (!pi_.hProcess) return;
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
            PostMessageA(window_, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(pi_.hProcess, WaitMs) == WAIT_TIMEOUT)
                TerminateProcess(pi_.hProcess, 1);
        }
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }

    HWND Window() const { return window_; }
    HWND Control(const char* name) const {
        Search search{IdOf(name), nullptr};
        EnumChildWindows(window_, FindById, reinterpret_cast<LPARAM>(&search));
        EXPECT_NE(search.found, nullptr) << name;
        return search.found;
    }
    std::string Text(const char* name) const { return TextOf(Control(name)); }
    static std::string TextOf(HWND w) {
        char text[1024] = {};
        Send(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        return text;
    }
    std::string ClassOf(const char* name) const {
        char cls[64] = {};
        GetClassNameA(Control(name), cls, sizeof cls);
        return cls;
    }
    bool Enabled(const char* name) const { return IsWindowEnabled(Control(name)) != 0; }
    // Clicks and waits until the handler has run to its end.
    void Click(const char* name) const { Send(Control(name), BM_CLICK); }
    void ChoosePort(int port) const {
        HWND combo = Control("cmbPort");
        Send(combo, CB_SETCURSEL, static_cast<WPARAM>(port - 1));
        Send(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
             reinterpret_cast<LPARAM>(combo));
    }
    // Selects the block-number item with this text, as a click in its list would.
    void ChooseBlocks(const char* text) const {
        HWND combo = Control("cmbBlock");
        const LRESULT index = Send(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(text));
        Send(combo, CB_SETCURSEL, static_cast<WPARAM>(index));
        Send(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
             reinterpret_cast<LPARAM>(combo));
    }
    void TypeWriteData(const std::string& text) const {
        Send(Control("edWrite"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // Types into the write field as a keyboard does, a character (WM_CHAR) at a time.
    void TypeKeys(const std::wstring& text) const {
        HWND edit = Control("edWrite");
        Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        for (wchar_t c : text) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(edit, WM_CHAR, c, 1, SMTO_NORMAL, WaitMs, &ignored);
        }
    }
    std::wstring WideText(const char* name) const {
        wchar_t text[512] = {};
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(Control(name), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text),
                            SMTO_NORMAL, WaitMs, &ignored);
        return text;
    }
    std::vector<std::string> Log() const {
        HWND list = Control("lstState");
        std::vector<std::string> lines;
        const int count = static_cast<int>(Send(list, LB_GETCOUNT));
        for (int i = 0; i < count; ++i) {
            // Read as wide text: Wine hands list box text to another process in UTF-16.
            wchar_t line[512] = {};
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(line), SMTO_NORMAL, WaitMs, &ignored);
            char narrow[512] = {};
            WideCharToMultiByte(CP_ACP, 0, line, -1, narrow, sizeof narrow, nullptr, nullptr);
            lines.push_back(narrow);
        }
        return lines;
    }
    // Waits for the program to end; its exit code, or -1 if it does not end.
    int WaitForExit() const {
        if (WaitForSingleObject(pi_.hProcess, WaitMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return static_cast<int>(code);
    }

private:
    struct Search {
        int id;
        HWND found;
    };
    static BOOL CALLBACK FindById(HWND w, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        if (GetDlgCtrlID(w) != s->id) return TRUE;
        s->found = w;
        return FALSE;
    }

    PROCESS_INFORMATION pi_{};
    HWND window_ = nullptr;
};

// The setting lives in the registry's 32-bit view, where the 32-bit release keeps it on 64-bit
// Windows (WOW6432Node): both builds share it.
int RememberedPort(REGSAM view = KEY_WOW64_32KEY) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SettingKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0, size = sizeof value, type = 0;
    LONG r =
        RegQueryValueExA(key, "ScanCommNo", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_DWORD ? static_cast<int>(value) : -1;
}

void ForgetPort() {
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, SettingKey, KEY_WOW64_32KEY, 0);
}

void RememberPort(DWORD value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SettingKey, 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "ScanCommNo", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
}

class WineWindow : public ::testing::Test {
protected:
    void SetUp() override { ForgetPort(); }
    void TearDown() override { ForgetPort(); }
};

using Lines = std::vector<std::string>;

TEST_F(WineWindow, TheWindowShowsItsControls) {
    Program p;
    ASSERT_NE(p.Window(), nullptr);
    EXPECT_EQ(Program::TextOf(p.Window()), "KAMPLO-IC Test 0150");
    RECT r{};
    GetWindowRect(p.Window(), &r);
    EXPECT_EQ(r.right - r.left, 491);
    EXPECT_EQ(r.bottom - r.top, 396);
    struct Row {
        const char* name;
        const char* cls;
        const char* text;
        bool enabled;
    } rows[] = {
        {"gbCard", "Button", "Card R/W Block Data", true},
        {"gbCmd", "Button", "R/W Command", true},
        {"gbState", "Button", "R/W State:", true},
        {"btnLink", "Button", "&Link device", true},
        {"btnCard", "Button", "&Card", false},
        {"btnRead", "Button", "&Read", false},
        {"btnWrite", "Button", "&Write", false},
        {"btnExit", "Button", "&Exit", true},
        {"edID", "Edit", "", true},
        {"edRead", "Edit", "", true},
        {"edWrite", "Edit", "12345678", true},
        {"lblPort", "Static", "COM Port :", true},
        {"lblFirst", "Static", "First block (H) :", true},
        {"cmbPort", "ComboBox", nullptr, true},
        {"lstState", "ListBox", nullptr, true},
    };
    for (const Row& row : rows) {
        EXPECT_STRCASEEQ(p.ClassOf(row.name).c_str(), row.cls) << row.name;
        if (row.text) {
            EXPECT_EQ(p.Text(row.name), row.text) << row.name;
        }
        EXPECT_EQ(p.Enabled(row.name), row.enabled) << row.name;
    }
    // Group boxes hold their controls.
    EXPECT_EQ(GetParent(p.Control("btnLink")), p.Control("gbCmd"));
    EXPECT_EQ(GetParent(p.Control("lstState")), p.Control("gbState"));
    RECT b{};
    GetWindowRect(p.Control("btnLink"), &b);
    MapWindowPoints(nullptr, p.Control("gbCmd"), reinterpret_cast<POINT*>(&b), 2);
    EXPECT_EQ(b.left, 8);
    EXPECT_EQ(b.top, 48);
    EXPECT_EQ(b.right - b.left, 105);
    EXPECT_EQ(b.bottom - b.top, 33);
    EXPECT_EQ(Send(p.Control("cmbPort"), CB_GETCOUNT), 20);
    EXPECT_EQ(Send(p.Control("cmbPort"), CB_GETCURSEL), 0);
    EXPECT_EQ(Send(p.Control("cmbFirst"), CB_GETCOUNT), 65);
    EXPECT_EQ(Send(p.Control("cmbFirst"), CB_GETCURSEL), 2);
    EXPECT_EQ(Send(p.Control("cmbBlock"), CB_GETCOUNT), 15);
    EXPECT_NE(GetWindowLongA(p.Control("edID"), GWL_STYLE) & ES_READONLY, 0);
    EXPECT_NE(GetWindowLongA(p.Control("edWrite"), GWL_STYLE) & ES_UPPERCASE, 0);
}

// The I-beam belongs to the form's own surface: group boxes and labels answer the mouse
// themselves, with the arrow of their class.
TEST_F(WineWindow, GroupBoxesAndLabelsShowTheArrow) {
    Program p;
    for (const char* name : {"gbCard", "gbCmd", "gbState", "lblID", "lblPort"}) {
        HWND w = p.Control(name);
        RECT r{};
        GetWindowRect(w, &r);
        const LPARAM inside = MAKELPARAM((r.left + r.right) / 2, r.top + 3);
        // HTTRANSPARENT would hand the mouse to the form, and with it the form's I-beam; their
        // own classes (BUTTON, STATIC) have the arrow. Wine does not show another process the
        // class cursors, so the hit test is what is checked here.
        EXPECT_EQ(Send(w, WM_NCHITTEST, 0, inside), HTCLIENT) << name;
    }
}

// The focus of the program's window, whatever process asks.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// The keyboard keeps working across an operation: the button that started it has the focus
// again when the buttons come back, and Tab goes on from there.
TEST_F(WineWindow, TheFocusComesBackToTheButtonAfterAnOperation) {
    Program p;
    p.ChoosePort(3);
    p.Click("btnLink"); // a click focuses the button, as the mouse does
    EXPECT_EQ(FocusOf(p.Window()), p.Control("btnLink"));
    p.Click("btnCard");
    EXPECT_EQ(FocusOf(p.Window()), p.Control("btnCard"));
    PostMessageA(p.Control("btnCard"), WM_KEYDOWN, VK_TAB, 0);
    PostMessageA(p.Control("btnCard"), WM_KEYUP, VK_TAB, 0xC0000001);
    HWND next = nullptr;
    for (int i = 0; i < 100 && (next = FocusOf(p.Window())) == p.Control("btnCard"); ++i)
        Sleep(20);
    EXPECT_EQ(next, p.Control("cmbPort")) << "Tab goes to the next in tab order";
}

std::string ClipboardText() {
    std::string text;
    for (int tries = 0; tries < 50 && !OpenClipboard(nullptr); ++tries)
        Sleep(20);
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            text = bytes;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// The log's lines can be copied: the selected ones with Ctrl+C, all of them from the context
// menu's "Copy all" (command 2).
TEST_F(WineWindow, TheLogCanBeCopied) {
    Program p;
    p.ChoosePort(3);
    p.Click("btnLink");
    HWND log = p.Control("lstState");
    Send(log, LB_SETSEL, TRUE, 0);
    Send(log, LB_SETSEL, TRUE, 2);
    Send(log, WM_CHAR, 0x03, 0);
    EXPECT_EQ(ClipboardText(),
              "Link Device COM Port = [ 3 ]\r\nReader S/N = [ KS250001 ] ..... OK");
    Send(log, WM_COMMAND, 2, 0);
    EXPECT_EQ(
        ClipboardText(),
        "Link Device COM Port = [ 3 ]\r\nLink Device COM Port = [ 3 ] ..... OK\r\n"
        "Reader S/N = [ KS250001 ] ..... OK\r\nReader Version = [ KAMPLO-IC R 1.50 ] ..... OK");
}

struct ProcessWindows {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectProcessWindow(HWND w, LPARAM p) {
    auto* search = reinterpret_cast<ProcessWindows*>(p);
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == search->process) search->found.push_back(w);
    return TRUE;
}

// The top-level windows of the process that made `window`.
std::vector<HWND> WindowsOfProcess(HWND window) {
    ProcessWindows windows{0, {}};
    GetWindowThreadProcessId(window, &windows.process);
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&windows));
    return windows.found;
}

// The application's title is on the taskbar button, which belongs to the application's own
// window; the form, owned by it, keeps its caption, and comes back when the button is used.
TEST_F(WineWindow, TheTaskbarShowsTheApplicationsTitle) {
    Program p;
    HWND application = nullptr;
    for (HWND w : WindowsOfProcess(p.Window()))
        if (Program::TextOf(w) == "KAMPLO-IC Test") application = w;
    ASSERT_NE(application, nullptr) << "no top-level window titled KAMPLO-IC Test";
    EXPECT_TRUE(IsWindowVisible(application));
    EXPECT_EQ(GetWindow(p.Window(), GW_OWNER), application);
    EXPECT_EQ(Program::TextOf(p.Window()), "KAMPLO-IC Test 0150");

    Send(p.Window(), WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_FALSE(IsWindowVisible(p.Window()));
    EXPECT_TRUE(IsIconic(application));
    Send(application, WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_TRUE(IsWindowVisible(p.Window()));
    EXPECT_FALSE(IsIconic(application));
}

// The port list's tooltip is a standard tooltip control owned by the form, with one tool (the
// list) that stays one as the port changes and a Link fails.
TEST_F(WineWindow, ThePortListHasATooltip) {
    Program p;
    HWND tip = nullptr;
    for (HWND w : WindowsOfProcess(p.Window())) {
        char name[64] = {};
        GetClassNameA(w, name, sizeof name);
        if (std::string(name) == "tooltips_class32" && GetWindow(w, GW_OWNER) == p.Window())
            tip = w;
    }
    ASSERT_NE(tip, nullptr) << "no tooltip owned by the form";
    EXPECT_EQ(Send(tip, TTM_GETTOOLCOUNT), 1);
    p.ChoosePort(9);
    p.Click("btnLink");
    EXPECT_EQ(p.Log(), Lines{"Error!"});
    EXPECT_EQ(Send(tip, TTM_GETTOOLCOUNT), 1);
}

TEST_F(WineWindow, TheRememberedPortIsSelected) {
    RememberPort(5);
    Program p;
    EXPECT_EQ(Send(p.Control("cmbPort"), CB_GETCURSEL), 4);
}

TEST_F(WineWindow, ExitEndsTheProgramWithStatus0) {
    Program p;
    p.Click("btnExit");
    EXPECT_EQ(p.WaitForExit(), 0);
}

TEST_F(WineWindow, LinkCardReadWriteOnTheRealCommCalls) {
    Program p;
    p.ChoosePort(3);
    p.Click("btnLink");
    EXPECT_EQ(p.Log(),
              (Lines{"Link Device COM Port = [ 3 ]", "Link Device COM Port = [ 3 ] ..... OK",
                     "Reader S/N = [ KS250001 ] ..... OK",
                     "Reader Version = [ KAMPLO-IC R 1.50 ] ..... OK"}));
    EXPECT_TRUE(p.Enabled("btnCard") && p.Enabled("btnRead") && p.Enabled("btnWrite"));
    EXPECT_EQ(RememberedPort(), 3);
    EXPECT_EQ(RememberedPort(KEY_WOW64_64KEY), -1)
        << "not in the 64-bit view: the release (32-bit) would never see it there";

    p.Click("btnCard");
    EXPECT_EQ(p.Log(), Lines{"Read ID Data = [ E004015012345678 ] ..... OK"});
    EXPECT_EQ(p.Text("edID"), "E004015012345678");
    p.Click("btnRead");
    EXPECT_EQ(p.Text("edRead"), "02020202");
    p.TypeWriteData("0badcafe");
    p.Click("btnWrite");
    EXPECT_EQ(p.Log(), Lines{"Write Block Data = [ 0BADCAFE ] ..... OK"});
    p.Click("btnRead");
    EXPECT_EQ(p.Log(), Lines{"Read Block Data = [ 0BADCAFE ] ..... OK"});
    // Sixteen blocks make a line wider than the log: it scrolls sideways instead.
    p.ChooseBlocks("0F");
    p.Click("btnRead");
    HWND log = p.Control("lstState");
    RECT client{};
    GetClientRect(log, &client);
    EXPECT_GT(Send(log, LB_GETHORIZONTALEXTENT), client.right);
    EXPECT_NE(GetWindowLongA(log, GWL_STYLE) & WS_HSCROLL, 0);
}

// The frames simulator N received (its --log lines "rx ..."), from with-sims.sh's output.
std::vector<std::string> FramesTo(int port) {
    const char* dir = std::getenv("KAMPLO_SIM_OUTPUT_DIR");
    std::vector<std::string> frames;
    if (!dir) return frames;
    // Wine's drive Z: is the root of the Unix file system.
    std::ifstream in(std::string("Z:") + dir + "/sim" + std::to_string(port) + ".err");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 3, "rx ") == 0) frames.push_back(line);
    return frames;
}

// What is typed goes out in the ANSI code page, upper-cased as the field shows it; a
// character the code page lacks is refused before anything is sent, never sent as "?".
TEST_F(WineWindow, WriteDataGoesInTheAnsiCodePage) {
    ASSERT_NE(std::getenv("KAMPLO_SIM_OUTPUT_DIR"), nullptr);
    Program p;
    p.ChoosePort(3);
    p.Click("btnLink");
    p.Click("btnCard");
    p.TypeKeys(L"caf\u00E9\u20AC");
    EXPECT_EQ(p.WideText("edWrite"), L"CAF\u00C9\u20AC");
    p.Click("btnWrite");
    // Not hexadecimal digits: the simulated reader refuses them, once they have come.
    const std::vector<std::string> frames = FramesTo(3);
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(frames.back().find(" 43 41 46 C9 80 "), std::string::npos) << frames.back();

    p.TypeKeys(L"na\u00EFve \u0101");
    EXPECT_EQ(p.WideText("edWrite"), L"NA\u00CFVE \u0100");
    p.Click("btnWrite");
    EXPECT_EQ(p.Log(), Lines{"Error"});
    EXPECT_EQ(FramesTo(3).size(), frames.size()) << "nothing went on the wire";
}

TEST_F(WineWindow, NoReaderAndMissingPortFail) {
    Program p;
    p.ChoosePort(4);
    p.Click("btnLink");
    EXPECT_EQ(p.Log(), (Lines{"Link Device COM Port = [ 4 ]", "Error!"}));
    p.ChoosePort(9);
    p.Click("btnLink");
    EXPECT_EQ(p.Log(), Lines{"Error!"});
    EXPECT_FALSE(p.Enabled("btnCard"));
    EXPECT_EQ(RememberedPort(), -1) << "a failed Link writes nothing";
}

// A reply that never ends (COM6) or that is not the blocks asked for (COM7) fails as any
// missing reply does, and the window is back within a bounded time.
TEST_F(WineWindow, OnlyTheAnswerAskedForCounts) {
    Program p;
    p.ChoosePort(6);
    const DWORD start = GetTickCount();
    p.Click("btnLink");
    EXPECT_LT(GetTickCount() - start, 3000u) << "the exchange is bounded";
    EXPECT_EQ(p.Log(), (Lines{"Link Device COM Port = [ 6 ]", "Error!"}));
    EXPECT_TRUE(p.Enabled("btnExit"));
    p.ChoosePort(7);
    p.Click("btnLink");
    p.Click("btnCard");
    p.Click("btnRead");
    EXPECT_EQ(p.Log(), Lines{"Error!"});
    EXPECT_EQ(p.Text("edRead"), "");
}

// A reader that reads the block number as a count (COM10: "01" is one block) is taken at its
// word: its one block is the data.
TEST_F(WineWindow, AReadShowsTheBlocksTheReaderSends) {
    Program p;
    p.ChoosePort(10);
    p.Click("btnLink");
    p.Click("btnCard");
    p.ChooseBlocks("01");
    p.Click("btnRead");
    EXPECT_EQ(p.Log(), Lines{"Read Block Data = [ 02020202 ] ..... OK"});
    EXPECT_EQ(p.Text("edRead"), "02020202");
}

// A click made while Link's exchanges run (COM8 thinks 200 ms a reply) starts nothing, though
// Link enables Card before its last repaint delivers the click.
TEST_F(WineWindow, AClickDuringAnOperationStartsNothing) {
    Program p;
    p.ChoosePort(8);
    PostMessageA(p.Control("btnLink"), BM_CLICK, 0, 0);
    Sleep(150);
    PostMessageA(p.Control("btnCard"), BM_CLICK, 0, 0);
    for (int i = 0; i < 100 && !p.Enabled("btnLink"); ++i)
        Sleep(20);
    Send(p.Window(), WM_NULL); // whatever was queued has been handled
    EXPECT_EQ(p.Log(),
              (Lines{"Link Device COM Port = [ 8 ]", "Link Device COM Port = [ 8 ] ..... OK",
                     "Reader S/N = [ KS250001 ] ..... OK",
                     "Reader Version = [ KAMPLO-IC R 1.50 ] ..... OK"}));
}

TEST_F(WineWindow, NoCardIsReportedAsAnAnswer) {
    Program p;
    p.ChoosePort(5);
    p.Click("btnLink");
    ASSERT_TRUE(p.Enabled("btnCard"));
    p.Click("btnCard");
    EXPECT_EQ(p.Log(), Lines{"No Card ..... OK"});
    EXPECT_EQ(p.Text("edID"), "");
}

// The display density Wine gives the programs it starts from now on (its LogPixels setting).
void SetDisplayDensity(DWORD ppi) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ppi), sizeof ppi);
    RegCloseKey(key);
}

// value * m / 96 rounded as the class library rounds when it scales a form: to the nearest,
// halves away from zero.
int Scaled(long long value, int ppi) {
    return MulDiv(static_cast<int>(value), ppi, 96);
}

struct Designed {
    std::string name, cls;
    long long left, top, width, height;
    bool autoSize;
    std::string caption;
};

std::vector<Designed> DesignedControls() {
    vcl::FormObject form;
    std::string error;
    EXPECT_TRUE(vcl::ReadFormDescription(vcl::LoadFormResource("TFRMMAIN"), form, error)) << error;
    std::vector<Designed> controls;
    std::vector<const vcl::FormObject*> pending;
    for (const auto& c : form.children)
        pending.push_back(&c);
    while (!pending.empty()) {
        const vcl::FormObject* o = pending.back();
        pending.pop_back();
        const auto integer = [o](const char* name) {
            const vcl::FormProperty* p = o->Find(name);
            return p ? p->value.integer : 0;
        };
        const vcl::FormProperty* autoSize = o->Find("AutoSize");
        const vcl::FormProperty* caption = o->Find("Caption");
        controls.push_back(
            {o->name, o->className, integer("Left"), integer("Top"), integer("Width"),
             integer("Height"),
             o->className == "TLabel" && !(autoSize && autoSize->value.text == "False"),
             caption ? caption->value.text : ""});
        for (const auto& c : o->children)
            pending.push_back(&c);
    }
    return controls;
}

// At 120 and 144 pixels an inch the form designed at 96 is scaled as the class library scales
// it: every control's edges, the item heights and the font by the same ratio; and the captions
// still fit their controls. At 96 the other tests see the designed table itself.
TEST_F(WineWindow, TheFormScalesToTheDisplayDensity) {
    for (const int ppi : {120, 144}) {
        SetDisplayDensity(static_cast<DWORD>(ppi));
        Program p;
        SetDisplayDensity(96);
        ASSERT_NE(p.Window(), nullptr);
        RECT w{};
        GetWindowRect(p.Window(), &w);
        EXPECT_EQ(w.right - w.left, Scaled(491, ppi)) << ppi;
        EXPECT_EQ(w.bottom - w.top, Scaled(396, ppi)) << ppi;
        // The form's font, made here as the program makes it, to measure the captions with.
        HFONT font = CreateFontA(Scaled(-11, ppi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        for (const Designed& c : DesignedControls()) {
            const std::string what = c.name + " at " + std::to_string(ppi);
            HWND control = p.Control(c.name.c_str());
            RECT r{};
            GetWindowRect(control, &r);
            MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
            EXPECT_EQ(r.left, Scaled(c.left, ppi)) << what;
            EXPECT_EQ(r.top, Scaled(c.top, ppi)) << what;
            const int width = Scaled(c.left + c.width, ppi) - Scaled(c.left, ppi);
            const int height = Scaled(c.top + c.height, ppi) - Scaled(c.top, ppi);
            std::string text;
            for (char ch : c.caption)
                if (ch != '&') text += ch;
            SIZE extent{};
            GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            // An auto-sized label is as wide as its caption in the form's font: the scaled one.
            EXPECT_EQ(r.right - r.left, c.autoSize ? extent.cx : width) << what;
            // A combo box's window reaches down over its list.
            if (c.cls != "TComboBox") {
                EXPECT_EQ(r.bottom - r.top, height) << what;
            }
            if (c.cls == "TLabel" || c.cls == "TButton") {
                EXPECT_LE(extent.cx, r.right - r.left) << what << ": \"" << text << "\" is clipped";
                EXPECT_LE(extent.cy, r.bottom - r.top) << what << ": \"" << text << "\" is clipped";
            }
        }
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        EXPECT_EQ(Send(p.Control("lstState"), LB_GETITEMHEIGHT), Scaled(13, ppi)) << ppi;
        EXPECT_EQ(Send(p.Control("cmbPort"), CB_GETITEMHEIGHT, 0), Scaled(13, ppi)) << ppi;
    }
}

// What the console this program is attached to shows, line by line.
std::string ConsoleText() {
    HANDLE out =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return "(no CONOUT$: error " + std::to_string(GetLastError()) + ")";
    std::string text;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out, &info)) {
        std::string line(static_cast<size_t>(info.dwSize.X), ' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y && y < info.dwSize.Y; ++y) {
            DWORD read = 0;
            if (!ReadConsoleOutputCharacterA(out, line.data(), info.dwSize.X, COORD{0, y}, &read))
                break;
            std::string shown = line.substr(0, read);
            shown.erase(shown.find_last_not_of(' ') + 1);
            text += shown + "\n";
        }
    }
    CloseHandle(out);
    return text;
}

// A space bar pressed in the console this program is attached to.
bool PressSpace() {
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
    key.Event.KeyEvent.uChar.AsciiChar = ' ';
    DWORD written = 0;
    const bool done = WriteConsoleInputA(in, &key, 1, &written) && written == 1;
    CloseHandle(in);
    return done;
}

// kamplo-ic.exe double-clicked in Explorer gets a console of its own, which closes with it: the
// help stays until a key is pressed. Run from a console it shares, it behaves as always.
TEST(WineConsole, ADoubleClickedToolShowsItsHelpUntilAKey) {
    std::string tool = ProgramPath();
    tool = tool.substr(0, tool.find_last_of('\\')) + "\\kamplo-ic.exe";
    std::string command = "\"" + tool + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                               nullptr, nullptr, &si, &pi))
        << GetLastError();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 2000), static_cast<DWORD>(WAIT_TIMEOUT))
        << "a console of its own: the help waits";
    // A key, pressed in the tool's console once its question is on the screen, and pressed
    // again while it has not ended: a key that comes before the tool asks for one is not the
    // answer, and on a busy machine the question may take a while to come.
    FreeConsole();
    int attached = 0, asked = 0, pressed = 0;
    std::string screen;
    bool ended = false;
    const DWORD start = GetTickCount();
    while (!ended && GetTickCount() - start < 60000) {
        if (AttachConsole(pi.dwProcessId)) {
            ++attached;
            screen = ConsoleText();
            if (screen.find("Press any key to close this window.") != std::string::npos) {
                ++asked;
                if (PressSpace()) ++pressed;
            }
            FreeConsole();
        }
        ended = WaitForSingleObject(pi.hProcess, 250) == WAIT_OBJECT_0;
    }
    EXPECT_TRUE(ended) << "the key closes it; attached " << attached << " times, asked " << asked
                       << " times, pressed " << pressed << " times; the console showed:\n"
                       << screen;
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // In a console shared with another program, no step is a usage error, at once.
    AllocConsole();
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 2u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

} // namespace
