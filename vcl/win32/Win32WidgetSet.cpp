// The widget set on Windows: the standard controls (BUTTON, EDIT, COMBOBOX, LISTBOX, STATIC),
// with group boxes as real containers of their children, so screen readers and UI automation
// see an ordinary program. Tab and the Alt accelerators go through IsDialogMessage.
#include "vcl/Forms.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <map>

namespace vcl {
namespace {

// Control IDs follow the form description: FirstControlId + the component's place in it, so
// UI automation finds a control by the same ID in every run.
constexpr int FirstControlId = 100;
constexpr int ComboDropDownHeight = 240; // the open list; the closed box keeps its own height

// Looks the font up by name and height and creates it on the first request, so forms with equal
// fonts share one handle. WM_SETFONT leaves ownership with the sender: a cached font must not be
// deleted while any window still shows it.
HFONT FormFont(const TFont& font) {
    static std::map<std::pair<std::string, int>, HFONT> fonts;
    auto key = std::make_pair(font.Name, font.Height);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    // A negative height asks for that character height, a positive one for the height of the whole
    // cell: -11 and 11 give different sizes, and are separate keys in the map.
    HFONT f = CreateFontA(font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
    fonts[key] = f;
    return f;
}

// A system colour carries its index in the low byte, so one ending in 0F looks up index 15,
// COLOR_BTNFACE. Any other colour loses its top byte, which a COLORREF must have as zero.
COLORREF ToColorRef(TColor c) {
    if (IsSystemColor(c)) return GetSysColor(static_cast<int>(c & 0xFF));
    return static_cast<COLORREF>(c & 0x00FFFFFF);
}

// FormProc and CreateNative store the control in the window's user data. The result is null for a
// window where neither has done so yet, so callers have to check it.
TControl* ControlOf(HWND hwnd) {
    return reinterpret_cast<TControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// Set by SetScreenCursor and read on each WM_SETCURSOR. Anything but crDefault overrides the
// cursors of the windows.
TCursor screenCursor = crDefault;

class Win32Native;
LRESULT HandleFormMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);

// Ties one control to its window. State is read from the control at the moment of a push, so
// nothing is cached here but the brush. The control is held by reference and must outlive this
// object, which owns the window and the brush.
class Win32Native final : public NativeControl {
public:
    Win32Native(TControl& control, HWND hwnd) : control_(control), hwnd_(hwnd) {}
    ~Win32Native() override {
        // Destroying a parent window destroys its children with it, so this window may already be
        // gone when its own turn comes.
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
        if (brush_) DeleteObject(brush_);
    }

    HWND Handle() const { return hwnd_; }
    HBRUSH Brush() const { return brush_; }
    COLORREF ColorRef() const { return ToColorRef(control_.Color()); }

    // The value is taken from the control, so the control has to be changed before the push. A
    // property that the control's kind doesn't have is passed over by the casts.
    void Push(Prop p) override {
        switch (p) {
        case Prop::Bounds:
            PushBounds();
            break;
        case Prop::Caption:
            // An edit's window text is its content, so pushing the caption would overwrite what
            // the user typed.
            if (!dynamic_cast<TEdit*>(&control_)) SetWindowTextA(hwnd_, control_.Caption().c_str());
            if (auto* label = dynamic_cast<TLabel*>(&control_); label && label->AutoSize())
                FitLabel();
            break;
        case Prop::Enabled:
            EnableWindow(hwnd_, control_.Enabled());
            break;
        case Prop::Visible:
            PushVisible();
            break;
        case Prop::Color:
            if (brush_) DeleteObject(brush_);
            brush_ = nullptr;
            // With clDefault the brush stays null, and HandleColor then leaves the control to its
            // default colours. The repaint is needed because a control asks for its colours only
            // while painting.
            if (control_.Color() != clDefault) brush_ = CreateSolidBrush(ColorRef());
            InvalidateRect(hwnd_, nullptr, TRUE);
            break;
        case Prop::ReadOnly:
            if (auto* e = dynamic_cast<TEdit*>(&control_))
                SendMessageA(hwnd_, EM_SETREADONLY, e->ReadOnly(), 0);
            break;
        case Prop::Text:
            if (auto* e = dynamic_cast<TEdit*>(&control_)) {
                char current[1024];
                GetWindowTextA(hwnd_, current, sizeof current);
                // Setting the text moves the caret to the start and raises EN_CHANGE, which
                // HandleCommand passes back to the control. Without the comparison, pushing a text
                // just typed would throw the caret back.
                if (e->Text() != current) SetWindowTextA(hwnd_, e->Text().c_str());
            }
            break;
        case Prop::Items:
            PushItems();
            break;
        case Prop::ItemIndex:
            // An index of -1 clears the choice. CB_SETCURSEL raises no CBN_SELCHANGE, so a choice
            // made by the program doesn't come back as one made by the user.
            if (auto* c = dynamic_cast<TComboBox*>(&control_))
                SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(c->ItemIndex()), 0);
            break;
        case Prop::Alignment:
            break; // fixed in the window style at creation
        }
    }

    // Brings a new window up to the control's state. Items go before ItemIndex, because an index
    // can only select a line that is already there. Visible is left out: child windows are created
    // with WS_VISIBLE, and a form stays hidden until Visible is pushed.
    void ReplayAll() {
        for (Prop p : {Prop::Bounds, Prop::Caption, Prop::Enabled, Prop::Color, Prop::ReadOnly,
                       Prop::Text, Prop::Items, Prop::ItemIndex})
            Push(p);
    }

private:
    // An auto-sized label is as wide as its caption in the font it is shown in.
    void FitLabel() {
        // A DC from GetDC starts with the system font, so the label's own font has to be selected
        // before measuring, and the old one put back before the release. The label must have
        // received WM_SETFONT by then.
        HDC dc = GetDC(hwnd_);
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
        SIZE size{};
        const std::string& text = control_.Caption();
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        // Only the window gets the measured width; the control's Width stays as it was. SWP_NOMOVE
        // makes the two zeros for the position meaningless.
        SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, control_.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void PushBounds() {
        if (auto* form = dynamic_cast<TForm*>(&control_)) {
            int x = form->Left(), y = form->Top();
            // Any position but poDesigned centres the form in the primary monitor's work area,
            // which leaves out the taskbar. In an area of 1920 by 1040, a form of 800 by 600 goes
            // to x = 560, y = 220. The form's Left and Top aren't updated, and each push of the
            // bounds centres it again.
            if (form->Position() != TPosition::poDesigned) {
                RECT area{};
                SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
                x = area.left + (area.right - area.left - form->Width()) / 2;
                y = area.top + (area.bottom - area.top - form->Height()) / 2;
            }
            MoveWindow(hwnd_, x, y, form->Width(), form->Height(), TRUE);
            return;
        }
        int height = control_.Height();
        // The window height of a combo box counts its open list too, so the control's Height, that
        // of the closed box, isn't used.
        if (dynamic_cast<TComboBox*>(&control_)) height = ComboDropDownHeight;
        MoveWindow(hwnd_, control_.Left(), control_.Top(), control_.Width(), height, TRUE);
        // MoveWindow has just applied the control's own Width, which an auto-sized label doesn't
        // follow, so it is fitted again.
        if (auto* label = dynamic_cast<TLabel*>(&control_); label && label->AutoSize()) FitLabel();
    }

    void PushVisible() {
        ShowWindow(hwnd_, control_.Visible() ? SW_SHOW : SW_HIDE);
        if (dynamic_cast<TForm*>(&control_) && control_.Visible()) {
            // Paints the form at once instead of waiting until the message queue is otherwise
            // empty.
            UpdateWindow(hwnd_);
            // The first control in tab order has the focus, as in a dialog.
            HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
            // The search passes over hidden and disabled controls and gives null when none can
            // take the focus.
            if (first) SetFocus(first);
        }
    }

    void PushItems() {
        if (auto* c = dynamic_cast<TComboBox*>(&control_)) {
            SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0);
            for (const std::string& s : c->Items().Strings())
                SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
            // CB_RESETCONTENT has dropped the selection along with the items, so the index is set
            // again once the list is full.
            SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(c->ItemIndex()), 0);
        } else if (auto* l = dynamic_cast<TListBox*>(&control_)) {
            // Only the latest change is carried over: adding a line costs one message rather than
            // a refill. The window stays in step only if each change is pushed before the next one
            // is made.
            switch (l->LastChange()) {
            case TStrings::Change::Added:
                SendMessageA(hwnd_, LB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(l->Items().Strings().back().c_str()));
                break;
            case TStrings::Change::Cleared:
                SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
                break;
            case TStrings::Change::Replaced:
                SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
                for (const std::string& s : l->Items().Strings())
                    SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
                break;
            }
        }
    }

    TControl& control_;
    HWND hwnd_;
    // Null stands for the default colours. Windows paints with this brush but doesn't take it
    // over, so it has to live until the colour changes or the window is gone.
    HBRUSH brush_ = nullptr;
};

// Null when the window has no control, or its control no native object yet, as while CreateNative
// is still running. The cast relies on CreateNative making nothing but Win32Native objects.
Win32Native* NativeOf(HWND hwnd) {
    TControl* c = ControlOf(hwnd);
    return c ? static_cast<Win32Native*>(c->Native()) : nullptr;
}

void HandleCommand(WPARAM wParam, LPARAM lParam) {
    HWND from = reinterpret_cast<HWND>(lParam);
    TControl* control = from ? ControlOf(from) : nullptr;
    // Menus and accelerators send no window handle. Enter and Esc can also arrive this way from
    // IsDialogMessage, as IDOK (1) and IDCANCEL (2), which match no control ID given out here.
    if (!control) return;
    const UINT code = HIWORD(wParam);
    // The control's kind is tested along with the code, because codes repeat between window
    // classes: CBN_SELCHANGE and a list box's LBN_SELCHANGE are both 1.
    if (auto* button = dynamic_cast<TButton*>(control); button && code == BN_CLICKED) {
        button->Click();
    } else if (auto* edit = dynamic_cast<TEdit*>(control); edit && code == EN_CHANGE) {
        char text[1024];
        GetWindowTextA(from, text, sizeof text);
        edit->TextEditedByUser(text);
    } else if (auto* combo = dynamic_cast<TComboBox*>(control); combo && code == CBN_SELCHANGE) {
        combo->ItemSelectedByUser(static_cast<int>(SendMessageA(from, CB_GETCURSEL, 0, 0)));
    }
}

// Colours of child controls, the read-only edits (which ask as statics) included.
LRESULT HandleColor(WPARAM wParam, LPARAM lParam, bool* handled) {
    Win32Native* native = NativeOf(reinterpret_cast<HWND>(lParam));
    // A control without a colour of its own leaves handled false, so the caller chooses the
    // default.
    if (!native || !native->Brush()) return 0;
    HDC dc = reinterpret_cast<HDC>(wParam);
    // The brush fills the control's surface, but the cells behind the characters take the DC's
    // background colour. Both must be the same or the text stands on stripes.
    SetBkColor(dc, native->ColorRef());
    *handled = true;
    return reinterpret_cast<LRESULT>(native->Brush());
}

void DrawLabel(const DRAWITEMSTRUCT& item) {
    auto* label = dynamic_cast<TLabel*>(ControlOf(item.hwndItem));
    if (!label) return;
    RECT r = item.rcItem;
    // The text is drawn with a transparent background, so the old text has to be painted over
    // first.
    FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(
        item.hDC, reinterpret_cast<HFONT>(SendMessageA(item.hwndItem, WM_GETFONT, 0, 0)));
    UINT align = label->Alignment() == TAlignment::taRightJustify ? DT_RIGHT
                 : label->Alignment() == TAlignment::taCenter     ? DT_CENTER
                                                                  : DT_LEFT;
    DrawTextA(item.hDC, label->Caption().c_str(), -1, &r, align | DT_SINGLELINE | DT_TOP);
    SelectObject(item.hDC, old);
}

// Serves forms and group boxes alike, since a control notifies its direct parent. The result
// counts only if handled was set to true; the caller starts it as false and otherwise passes the
// message to its default procedure.
LRESULT HandleFormMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
    switch (msg) {
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_STATIC) return 0;
        DrawLabel(*item);
        *handled = true;
        return TRUE;
    }
    case WM_COMMAND:
        HandleCommand(wParam, lParam);
        *handled = true;
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
        return HandleColor(wParam, lParam, handled);
    case WM_SETCURSOR:
        // Windows asks again whenever the mouse moves, and without this answer the class cursor
        // would return. A child's default procedure asks its parent first, so the answer holds
        // over the controls too.
        if (screenCursor != crDefault) {
            SetCursor(LoadCursor(nullptr, IDC_WAIT));
            *handled = true;
            return TRUE;
        }
        return 0;
    // Marking the message as handled keeps it from DefWindowProc, which would destroy the window.
    case WM_CLOSE:
        // The form decides: it runs OnClose, hides, and ends the application.
        if (auto* form = dynamic_cast<TForm*>(ControlOf(hwnd))) form->Close();
        *handled = true;
        return 0;
    default:
        return 0;
    }
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The form pointer given to CreateWindowExA arrives here, before CreateNative has the handle.
    // Messages sent even earlier find no control. This message must still reach DefWindowProc,
    // whose TRUE lets the creation go on.
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    bool handled = false;
    LRESULT result = HandleFormMessage(hwnd, msg, wParam, lParam, &handled);
    return handled ? result : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A group box passes its children's notifications on to the form, as a container must.
LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
    if (msg == WM_ERASEBKGND) {
        // A group box paints only its frame; its inside is the form's face.
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    bool handled = false;
    LRESULT result = HandleFormMessage(hwnd, msg, wParam, lParam, &handled);
    // Tested after HandleFormMessage, so a control with a colour of its own keeps it.
    if (msg == WM_CTLCOLORSTATIC && !handled) {
        // Labels in a group box take the form's face colour, not the group box's default.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return handled ? result : DefSubclassProc(hwnd, msg, wParam, lParam);
}

// The parent needs its window first: with a null handle here, creating a WS_CHILD window fails and
// CreateNative returns null.
HWND ParentHandle(TControl& control) {
    TWinControl* parent = control.Parent();
    auto* native = parent ? static_cast<Win32Native*>(parent->Native()) : nullptr;
    return native ? native->Handle() : nullptr;
}

// Registers each class name once, with the cursor of the first form that uses it; later forms of
// the same name share that cursor.
const char* RegisterFormClass(const TForm& form) {
    static std::map<std::string, bool> registered;
    const std::string name =
        form.FormClassName().empty() ? std::string("TForm") : form.FormClassName();
    if (!registered[name]) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FormProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, form.Cursor() == crIBeam ? IDC_IBEAM : IDC_ARROW);
        // A system colour given in place of a brush is passed as its index plus one, so that index
        // 0 differs from no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(1));
        wc.lpszClassName = name.c_str();
        RegisterClassExA(&wc);
        registered[name] = true;
    }
    // Returns the map's own key, whose characters stay in place as the map grows; the local name
    // ends with this call.
    return registered.find(name)->first.c_str();
}

HWND CreateHandle(TControl& control, int id) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (auto* form = dynamic_cast<TForm*>(&control)) {
        const char* cls = RegisterFormClass(*form);
        // The last argument is what FormProc receives in WM_NCCREATE. The default position is
        // provisional, as ReplayAll pushes the bounds right after.
        return CreateWindowExA(WS_EX_CONTROLPARENT, cls, form->Caption().c_str(),
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                               form->Width(), form->Height(), nullptr, nullptr, instance, form);
    }
    // TabStop, CharCase and the combo box's Style are read here only, since Push carries none of
    // them.
    const char* cls = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE, exStyle = 0;
    if (control.TabStop()) style |= WS_TABSTOP;
    if (dynamic_cast<TButton*>(&control)) {
        cls = "BUTTON";
        style |= BS_PUSHBUTTON;
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        cls = "EDIT";
        style |= ES_AUTOHSCROLL;
        if (edit->CharCase() == TEditCharCase::ecUpperCase) style |= ES_UPPERCASE;
        if (edit->CharCase() == TEditCharCase::ecLowerCase) style |= ES_LOWERCASE;
        exStyle |= WS_EX_CLIENTEDGE;
    } else if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
        cls = "COMBOBOX";
        style |= WS_VSCROLL | (combo->Style() == TComboBoxStyle::csDropDownList ? CBS_DROPDOWNLIST
                                                                                : CBS_DROPDOWN);
    } else if (dynamic_cast<TListBox*>(&control)) {
        cls = "LISTBOX";
        // Without LBS_NOINTEGRALHEIGHT the list box would shrink to a whole number of lines and
        // miss the height it was given.
        style |= WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        exStyle |= WS_EX_CLIENTEDGE;
    } else if (dynamic_cast<TLabel*>(&control)) {
        cls = "STATIC";
        // Drawn by the widget set (WM_DRAWITEM): one line, aligned, on the form's face, as
        // the class library draws its labels. The text stays the window's text for readers.
        style |= SS_OWNERDRAW;
    } else if (dynamic_cast<TGroupBox*>(&control)) {
        cls = "BUTTON";
        style |= BS_GROUPBOX | WS_CLIPSIBLINGS;
        // Lets the Tab key go into the group box and reach its children, rather than treating it
        // as a single control.
        exStyle |= WS_EX_CONTROLPARENT;
    }
    // A control of no known kind gets no window, and CreateNative passes the null on.
    if (!cls) return nullptr;
    return CreateWindowExA(exStyle, cls, control.Caption().c_str(), style, control.Left(),
                           control.Top(), control.Width(), control.Height(), ParentHandle(control),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

// Climbs to the topmost parent. A form without a parent gives itself, and a control not yet placed
// on a form gives null.
TForm* FormOf(TControl& control) {
    TControl* c = &control;
    while (c->Parent())
        c = c->Parent();
    return dynamic_cast<TForm*>(c);
}

class Win32WidgetSet final : public WidgetSet {
public:
    void Initialize() override {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
    }

    std::unique_ptr<NativeControl> CreateNative(TControl& control) override {
        TForm* form = FormOf(control);
        // The form itself, and a control the form doesn't list, get ID 0. The component at place 2
        // gets 102.
        const int place = form && form != &control ? form->IndexOf(&control) : -1;
        HWND hwnd = CreateHandle(control, place >= 0 ? FirstControlId + place : 0);
        if (!hwnd) return nullptr;
        // Has to come before ReplayAll, whose pushes can raise notifications that look the control
        // up through its window.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&control));
        // Has to come before ReplayAll, where FitLabel measures with the window's font. It also
        // precedes the item height below, which a list box works out anew when its font changes.
        if (form)
            SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont(form->Font())), FALSE);
        if (dynamic_cast<TGroupBox*>(&control)) SetWindowSubclass(hwnd, GroupBoxProc, 1, 0);
        if (auto* list = dynamic_cast<TListBox*>(&control))
            SendMessageA(hwnd, LB_SETITEMHEIGHT, 0, list->ItemHeight());
        auto native = std::make_unique<Win32Native>(control, hwnd);
        native->ReplayAll();
        return native;
    }

    void FormCreated(TForm&) override {}

    void Run(TForm& mainForm) override {
        HWND form = static_cast<Win32Native*>(mainForm.Native())->Handle();
        // A thread timer: its WM_TIMER comes with no window, for the close flag.
        const UINT_PTR closeFlag = SetTimer(nullptr, 0, 50, nullptr);
        MSG msg;
        // GetMessage blocks, so Terminated is looked at again only after a message. The timer
        // brings one about every 50 ms even when the user does nothing.
        while (!Application->Terminated()) {
            BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            // 0 is WM_QUIT, as posted by Terminate; -1 is an error, after which msg holds nothing
            // to dispatch.
            if (got == 0 || got == -1) break;
            if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == closeFlag) {
                Application->CheckCloseFlag();
                continue;
            }
            Dispatch(form, msg);
        }
        KillTimer(nullptr, closeFlag);
    }

    // Empties the queue without waiting for more. Event handlers run inside this call, so a caller
    // must be ready for its own state to change. Before the main form has a window, messages are
    // dispatched without dialog keys.
    void ProcessMessages() override {
        TForm* main = Application->MainForm();
        HWND form =
            main && main->Native() ? static_cast<Win32Native*>(main->Native())->Handle() : nullptr;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Seen here, the quit would be lost to the loop in Run: post it again.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            Dispatch(form, msg);
        }
    }

    void Terminate() override { PostQuitMessage(0); }

    void SetScreenCursor(TCursor cursor) override {
        screenCursor = cursor;
        // WM_SETCURSOR comes only with mouse movement, so the shape is also set at once for a
        // mouse at rest.
        SetCursor(LoadCursor(nullptr, cursor == crHourGlass ? IDC_WAIT : IDC_ARROW));
    }

    void ShowException(const std::string& title, const std::string& message) override {
        // Returns once the user has answered. The box has no owner window, so the forms stay
        // enabled meanwhile.
        MessageBoxA(nullptr, message.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
    }

    void SetApplicationTitle(const std::string&) override {}

private:
    static void Dispatch(HWND form, MSG& msg) {
        // A message that IsDialogMessage took, such as Tab or an Alt accelerator, is already
        // processed and must not be dispatched a second time. The form's window can be destroyed
        // while a loop still runs, hence IsWindow.
        if (form && IsWindow(form) && IsDialogMessageA(form, &msg)) return;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
};

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid for
// callers that hold on to it.
WidgetSet& TheWidgetSet() {
    static Win32WidgetSet widgetSet;
    return widgetSet;
}

} // namespace vcl
