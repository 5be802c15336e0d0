// The widget set behind the class-library stand-in, in the class library's own shape: one
// widget-set class per control class, with one method per property that carries the value.
// A control's setter stores the field and calls its widget once the native control exists;
// creating the native control replays every field through the same calls. The factory below
// is implemented once per platform (vcl/qt, vcl/win32), chosen at link time.
#pragma once

#include "Classes.h"

#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TButton;
class TEdit;
class TComboBox;
class TListBox;
class TLabel;
class TGroupBox;
class TForm;

class WSControl {
public:
    virtual ~WSControl() = default;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetColor(TColor color) = 0;
    // The pointer over the control; crDefault is the control's own (the arrow, the I-beam of a
    // field).
    virtual void SetCursor(TCursor cursor) = 0;
    // The text shown when the pointer rests on the control; empty shows none.
    virtual void SetHint(const std::string& hint) = 0;
    // The platform's own handle of the native control (a QWidget*, an HWND), for the widget set
    // that made it: children are created inside their parent's handle.
    virtual void* Handle() const = 0;
};

class WSButton : public WSControl {};

class WSEdit : public WSControl {
public:
    virtual void SetText(const std::string& text) = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    // What the user types turns to this case as it is typed.
    virtual void SetCharCase(TEditCharCase charCase) = 0;
};

class WSComboBox : public WSControl {
public:
    virtual void SetItems(const std::vector<std::string>& items, int itemIndex) = 0;
    virtual void SetItemIndex(int index) = 0;
    // A list to pick from only, or one whose text can also be typed.
    virtual void SetStyle(TComboBoxStyle style) = 0;
    // The height of the items in the open list.
    virtual void SetItemHeight(int height) = 0;
};

class WSListBox : public WSControl {
public:
    virtual void Add(const std::string& item) = 0;
    virtual void Clear() = 0;
    virtual void SetItems(const std::vector<std::string>& items) = 0;
    virtual void SetItemHeight(int height) = 0;
};

class WSLabel : public WSControl {
public:
    virtual void SetAlignment(TAlignment alignment) = 0;
    // An auto-sized label is as wide as its caption in its font, whenever either changes.
    virtual void SetAutoSize(bool autoSize) = 0;
    // The font it is shown in has changed: an auto-sized label fits its caption again.
    virtual void FontChanged() = 0;
};

class WSGroupBox : public WSControl {};

class WSForm : public WSControl {
public:
    // The form's font, which its controls take.
    virtual void SetFont(const TFont& font) = 0;
    // Where the form is placed: at its designed position or in the middle of the screen.
    virtual void SetPosition(TPosition position) = 0;
    // Called once every native control of the form exists: focus order, placement.
    virtual void Created() = 0;
};

// The factory: makes the native control of a control inside the widget of its parent.
namespace widgetset {
std::unique_ptr<WSForm> CreateForm(TForm& form);
std::unique_ptr<WSButton> CreateButton(TButton& button, WSControl& parent);
std::unique_ptr<WSEdit> CreateEdit(TEdit& edit, WSControl& parent);
std::unique_ptr<WSComboBox> CreateComboBox(TComboBox& combo, WSControl& parent);
std::unique_ptr<WSListBox> CreateListBox(TListBox& list, WSControl& parent);
std::unique_ptr<WSLabel> CreateLabel(TLabel& label, WSControl& parent);
std::unique_ptr<WSGroupBox> CreateGroupBox(TGroupBox& group, WSControl& parent);
} // namespace widgetset

// The application-wide side of the widget set: the message loop and what belongs to no control.
class WidgetSet {
public:
    virtual ~WidgetSet() = default;
    virtual void Initialize() = 0;
    virtual void Run(TForm& mainForm) = 0;
    // Delivers every message waiting now, paints included, then returns.
    virtual void ProcessMessages() = 0;
    // Wakes the message loop so it sees that the application is ending.
    virtual void Terminate() = 0;
    // Has the message loop call Application->RunQueuedCalls once, after the messages waiting.
    virtual void WakeForQueuedCalls() = 0;
    virtual void SetScreenCursor(TCursor cursor) = 0;
    virtual void ShowException(const std::string& title, const std::string& message) = 0;
    virtual void SetApplicationTitle(const std::string& title) = 0;
    // The pixel density new forms are shown at. A widget set that scales by itself (Qt's
    // device-independent pixels) answers 96, so that the forms are not scaled twice.
    virtual int ScreenPixelsPerInch() { return 96; }
};

WidgetSet& TheWidgetSet();

} // namespace vcl
