// Forms, the application object and the screen. A form is built from its form description
// (Streaming.cpp), with its event handlers bound to the description by name.
#pragma once

#include "FormReader.h"
#include "StdCtrls.h"

#include "platform/StopSignals.h"

#include <csignal>
#include <functional>
#include <map>
#include <memory>

namespace vcl {

class TForm : public TWinControl {
public:
    TForm();
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    TPosition Position() const { return position_; }
    void SetPosition(TPosition p);
    const TFont& Font() const { return font_; }
    // The form's font, which its controls take (auto-sized labels fit it).
    void SetFont(const TFont& font);
    // The form's class name as the description names it, which is also its resource name in
    // upper case (TfrmMain: TFRMMAIN).
    const std::string& FormClassName() const { return formClassName_; }

    // The pixel density the form's sizes are for (its description's PixelsPerInch). A Scaled
    // form (the default) is scaled to the screen's density when it is loaded, and again when
    // it moves to a monitor of another density; its PixelsPerInch is then the new one.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }
    bool Scaled() const { return scaled_; }
    void SetScaled(bool scaled) { scaled_ = scaled; }
    // Scales every control, the font and the form's own size by m over d.
    void ScaleBy(int m, int d);
    // The form's window is now on a monitor of `ppi` pixels an inch, and the system suggests
    // these bounds for it: the controls and the font follow, the form takes the bounds.
    void MonitorDensityChanged(int ppi, int left, int top, int width, int height);

    TNotifyEvent OnCreate;
    TCloseEvent OnClose;

    // Shows the form, creating the native controls first.
    void Show();
    // Runs OnClose; unless the handler says caNone, hides the form, and for the main form ends
    // the application.
    void Close();
    bool Showing() const { return showing_; }

    // The component of that name in this form, or null.
    TComponent* FindComponent(const std::string& name) const;
    // The place of a component in the description, from 0 in the order the description lists
    // them (depth first); -1 for one that is not this form's.
    int IndexOf(const TComponent* component) const;
    // The component of that name when it is of class T: a checked cast, as a form's fields
    // are bound to its components by name and class.
    template <typename T> T* Find(const std::string& name) const {
        return dynamic_cast<T*>(FindComponent(name));
    }

    // Builds the form from a description: its own properties, then every component with its
    // properties and events. Raises Exception for a description the form can't take.
    void LoadFromDescription(const FormObject& description);
    // Builds it from the form resource named after the class; raises when there is none.
    void LoadFromResource(const std::string& resourceName);

    // The handlers registered under a name, for the description's On... properties; null
    // when there is none of that name.
    const TNotifyEvent* NotifyHandler(const std::string& name) const;
    const TCloseEvent* CloseHandler(const std::string& name) const;
    // Takes a component built from the description into the form, which owns it from now on.
    void AddComponent(std::unique_ptr<TControl> component);
    void SetFormClassName(const std::string& name) { formClassName_ = name; }

protected:
    // Event handlers by name, for the description's On... properties.
    void RegisterHandler(const std::string& name, TNotifyEvent handler);
    void RegisterHandler(const std::string& name, TCloseEvent handler);
    std::unique_ptr<WSControl> MakeWidget(WSControl* parent) override;
    void Replay() override;

private:
    WSForm* form_ = nullptr;
    TPosition position_ = TPosition::poDesigned;
    TFont font_;
    int pixelsPerInch_ = 96;
    bool scaled_ = true;
    std::string formClassName_;
    bool showing_ = false;
    std::vector<std::unique_ptr<TControl>> components_;
    std::map<std::string, TNotifyEvent> notifyHandlers_;
    std::map<std::string, TCloseEvent> closeHandlers_;
};

class TApplication {
public:
    void Initialize();
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);

    // Creates a form; the first one created becomes the main form.
    template <typename T> void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        if (!mainForm_) mainForm_ = form.get();
        forms_.push_back(std::move(form));
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and handles messages until it closes.
    void Run();
    // Handles the messages waiting now, then returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ShowException(const Exception& e);
    // From now on, *flag turning non-zero (a signal handler sets it) closes the main form, as
    // its close box would: its OnClose runs, then the message loop ends. The widget set's loop
    // looks at the flag at least every 50 ms.
    void CloseOnFlag(const platform::StopSignalCell* flag) { stopFlag_ = flag; }
    void CheckCloseFlag();
    // Runs `call` from the message loop, after the messages waiting now (the main form's first
    // showing among them): for work the window need not wait on to appear.
    void QueueAsyncCall(std::function<void()> call);
    // Runs the calls queued so far, in their order (the widget set's loop, woken for them).
    void RunQueuedCalls();
    // Frees every form, and drops the calls queued for them (tests start afresh with it).
    void FreeForms();

private:
    std::string title_;
    TForm* mainForm_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;
    bool terminated_ = false;
    const platform::StopSignalCell* stopFlag_ = nullptr;
    std::vector<std::function<void()>> queuedCalls_;
};

class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

private:
    TCursor cursor_ = crDefault;
};

extern TApplication* Application;
extern TScreen* Screen;

} // namespace vcl
