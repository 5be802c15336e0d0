#include "Forms.h"

#include "StartSteps.h"

namespace vcl {

namespace {
TApplication theApplication;
TScreen theScreen;
} // namespace

TApplication* Application = &theApplication;
TScreen* Screen = &theScreen;

TForm::TForm() {
    SetColor(clBtnFace);
}

TForm::~TForm() {
    // Native children go before the native form that holds them.
    for (auto& c : components_)
        c->DestroyNative();
    DestroyNative();
}

// Registering a name again replaces its handler. The two event types have separate maps, so one
// name can stand in both.
void TForm::RegisterHandler(const std::string& name, TNotifyEvent handler) {
    notifyHandlers_[name] = std::move(handler);
}

void TForm::RegisterHandler(const std::string& name, TCloseEvent handler) {
    closeHandlers_[name] = std::move(handler);
}

TComponent* TForm::FindComponent(const std::string& name) const {
    for (const auto& c : components_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

int TForm::IndexOf(const TComponent* component) const {
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i].get() == component) return static_cast<int>(i);
    return -1;
}

const TNotifyEvent* TForm::NotifyHandler(const std::string& name) const {
    auto it = notifyHandlers_.find(name);
    return it == notifyHandlers_.end() ? nullptr : &it->second;
}

const TCloseEvent* TForm::CloseHandler(const std::string& name) const {
    auto it = closeHandlers_.find(name);
    return it == closeHandlers_.end() ? nullptr : &it->second;
}

void TForm::AddComponent(std::unique_ptr<TControl> component) {
    // The size before the push is the component's place in the list, the same number IndexOf
    // finds.
    component->SetComponentIndex(static_cast<int>(components_.size()));
    components_.push_back(std::move(component));
}

std::unique_ptr<WSControl> TForm::MakeWidget(WSControl*) {
    auto widget = widgetset::CreateForm(*this);
    // A typed view of the widget, which the base class owns. It is usable only while that widget
    // exists, hence the HasWidget checks before it is used.
    form_ = widget.get();
    return widget;
}

void TForm::Replay() {
    // Font and place first: the controls made after this take the font, and the bounds the
    // base replays depend on the position.
    form_->SetFont(font_);
    form_->SetPosition(position_);
    TWinControl::Replay();
}

void TForm::SetPosition(TPosition p) {
    position_ = p;
    if (!HasWidget()) return;
    form_->SetPosition(p);
    form_->SetBounds(Left(), Top(), Width(), Height());
}

void TForm::SetFont(const TFont& font) {
    font_ = font;
    // Before the native form exists the font is only stored, and the components aren't told;
    // Replay sends it later.
    if (!HasWidget()) return;
    form_->SetFont(font);
    for (const auto& c : components_)
        c->ParentFontChanged();
}

// ---- Pixel density ----------------------------------------------------------------------

void TForm::ScaleBy(int m, int d) {
    // Equal densities need no work, and a divisor of zero or less is refused. With m 144 and d 96
    // a width of 400 becomes 600. pixelsPerInch_ is left for the caller to set.
    if (m == d || d <= 0) return;
    // The children first: the font's change refits the auto-sized labels at their new place.
    for (const auto& c : components_)
        c->ChangeScale(m, d);
    TFont font = font_;
    font.Height = ScaledBy(font.Height, m, d);
    SetFont(font);
    SetBounds(ScaledBy(Left(), m, d), ScaledBy(Top(), m, d), ScaledBy(Width(), m, d),
              ScaledBy(Height(), m, d));
}

void TForm::MonitorDensityChanged(int ppi, int left, int top, int width, int height) {
    if (scaled_ && ppi > 0 && ppi != pixelsPerInch_) {
        for (const auto& c : components_)
            c->ChangeScale(ppi, pixelsPerInch_);
        TFont font = font_;
        font.Height = ScaledBy(font.Height, ppi, pixelsPerInch_);
        SetFont(font);
        // Changed only after the controls and the font, which both divide by the old density. A
        // second notice with the same density then scales nothing and just takes the bounds.
        pixelsPerInch_ = ppi;
    }
    SetBounds(left, top, width, height);
}

// ---- Showing and closing --------------------------------------------------------------

void TForm::Show() {
    if (!Widget()) {
        CreateNative();
        form_->Created();
        StartStep("native controls made");
    }
    SetVisible(true);
    showing_ = true;
    StartStep("shown");
}

void TForm::Close() {
    // Without a handler the form hides; a handler can change the action to caNone to keep it open.
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return;
    showing_ = false;
    SetVisible(false);
    if (Application->MainForm() == this) Application->Terminate();
}

// ---- The application and the screen -----------------------------------------------------

void TApplication::Initialize() {
    TheWidgetSet().Initialize();
}

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    TheWidgetSet().SetApplicationTitle(title);
}

void TApplication::Run() {
    if (!mainForm_) return;
    // Reset before Show, so that a Terminate called while the form is being shown isn't lost.
    terminated_ = false;
    mainForm_->Show();
    TheWidgetSet().Run(*mainForm_);
}

void TApplication::ProcessMessages() {
    TheWidgetSet().ProcessMessages();
}

void TApplication::CheckCloseFlag() {
    // The flag is not cleared here, so a close refused by OnClose is tried again at the next
    // check; terminated_ stops the repeats once the main form has closed.
    if (stopFlag_ && *stopFlag_ != 0 && mainForm_ && !terminated_) mainForm_->Close();
}

void TApplication::Terminate() {
    terminated_ = true;
    TheWidgetSet().Terminate();
}

void TApplication::ShowException(const Exception& e) {
    TheWidgetSet().ShowException(title_, e.Message());
}

void TApplication::QueueAsyncCall(std::function<void()> call) {
    const bool wake = queuedCalls_.empty();
    queuedCalls_.push_back(std::move(call));
    if (wake) TheWidgetSet().WakeForQueuedCalls();
}

void TApplication::RunQueuedCalls() {
    // A call may queue another: that one waits for the next wake.
    std::vector<std::function<void()>> calls;
    calls.swap(queuedCalls_);
    for (const auto& call : calls)
        call();
}

void TApplication::FreeForms() {
    queuedCalls_.clear();
    forms_.clear();
    mainForm_ = nullptr;
    terminated_ = false;
}

void TScreen::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    TheWidgetSet().SetScreenCursor(cursor);
}

} // namespace vcl
