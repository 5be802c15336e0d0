#include "Forms.h"

#include <algorithm>

namespace vcl {

namespace {
TApplication theApplication;
TScreen theScreen;
} // namespace

TApplication* Application = &theApplication;
TScreen* Screen = &theScreen;

// ---- Building a form from its description ---------------------------------------------

namespace {

[[noreturn]] void Refuse(const FormProperty& p, const std::string& why) {
    throw Exception("form description, line " + std::to_string(p.line) + ": " + p.name + ": " +
                    why);
}

long long Integer(const FormProperty& p) {
    if (p.value.kind != FormValue::Kind::Integer) Refuse(p, "a number is needed");
    return p.value.integer;
}

const std::string& Text(const FormProperty& p) {
    if (p.value.kind != FormValue::Kind::Text) Refuse(p, "a quoted text is needed");
    return p.value.text;
}

const std::string& Identifier(const FormProperty& p) {
    if (p.value.kind != FormValue::Kind::Identifier) Refuse(p, "a name is needed");
    return p.value.text;
}

bool Boolean(const FormProperty& p) {
    const std::string& v = Identifier(p);
    if (v == "True") return true;
    if (v == "False") return false;
    Refuse(p, "True or False is needed");
}

TColor Color(const FormProperty& p) {
    if (p.value.kind == FormValue::Kind::Integer) return static_cast<TColor>(p.value.integer);
    static const std::map<std::string, TColor> names = {{"clBtnFace", clBtnFace},
                                                        {"clWindow", clWindow},
                                                        {"clSkyBlue", clSkyBlue},
                                                        {"clDefault", clDefault}};
    auto it = names.find(Identifier(p));
    if (it == names.end()) Refuse(p, "unknown colour");
    return it->second;
}

TCursor Cursor(const FormProperty& p) {
    static const std::map<std::string, TCursor> names = {{"crDefault", crDefault},
                                                         {"crArrow", crArrow},
                                                         {"crIBeam", crIBeam},
                                                         {"crHourGlass", crHourGlass}};
    auto it = names.find(Identifier(p));
    if (it == names.end()) Refuse(p, "unknown cursor");
    return it->second;
}

template <typename Enum>
Enum Named(const FormProperty& p, const std::map<std::string, Enum>& names) {
    auto it = names.find(Identifier(p));
    if (it == names.end()) Refuse(p, "unknown value " + p.value.text);
    return it->second;
}

std::unique_ptr<TControl> NewControl(const std::string& className) {
    if (className == "TButton") return std::make_unique<TButton>();
    if (className == "TEdit") return std::make_unique<TEdit>();
    if (className == "TComboBox") return std::make_unique<TComboBox>();
    if (className == "TListBox") return std::make_unique<TListBox>();
    if (className == "TLabel") return std::make_unique<TLabel>();
    if (className == "TGroupBox") return std::make_unique<TGroupBox>();
    return nullptr;
}

// Properties every control has; true when `p` was one of them.
bool ApplyControlProperty(TControl& c, const FormProperty& p) {
    const std::string& n = p.name;
    if (n == "Left")
        c.SetLeft(static_cast<int>(Integer(p)));
    else if (n == "Top")
        c.SetTop(static_cast<int>(Integer(p)));
    else if (n == "Width")
        c.SetWidth(static_cast<int>(Integer(p)));
    else if (n == "Height")
        c.SetHeight(static_cast<int>(Integer(p)));
    else if (n == "Caption")
        c.SetCaption(Text(p));
    else if (n == "Enabled")
        c.SetEnabled(Boolean(p));
    else if (n == "Visible")
        c.SetVisible(Boolean(p));
    else if (n == "Color")
        c.SetColor(Color(p));
    else if (n == "Cursor")
        c.SetCursor(Cursor(p));
    else if (n == "TabOrder")
        c.SetTabOrder(static_cast<int>(Integer(p)));
    else if (n == "TabStop")
        c.SetTabStop(Boolean(p));
    else
        return false;
    return true;
}

} // namespace

TForm::TForm() {
    SetColor(clBtnFace);
}

TForm::~TForm() {
    // Native children go before the native form that holds them.
    for (auto& c : components_)
        c->DestroyNative();
    DestroyNative();
}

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

void TForm::LoadFromResource(const std::string& resourceName) {
    const std::string text = LoadFormResource(resourceName);
    if (text.empty()) throw Exception("form resource " + resourceName + " not found");
    FormObject description;
    std::string error;
    if (!ReadFormDescription(text, description, error))
        throw Exception("form resource " + resourceName + ": " + error);
    LoadFromDescription(description);
}

void TForm::LoadFromDescription(const FormObject& description) {
    SetName(description.name);
    formClassName_ = description.className;
    ApplyProperties(*this, description);
    for (const FormObject& child : description.children)
        LoadComponent(child, this);
}

void TForm::LoadComponent(const FormObject& description, TWinControl* parent) {
    std::unique_ptr<TControl> control = NewControl(description.className);
    if (!control)
        throw Exception("form description, line " + std::to_string(description.line) +
                        ": unknown class " + description.className);
    if (FindComponent(description.name))
        throw Exception("form description, line " + std::to_string(description.line) +
                        ": a second component named " + description.name);
    TControl* raw = control.get();
    raw->SetName(description.name);
    raw->SetParent(parent);
    components_.push_back(std::move(control));
    ApplyProperties(*raw, description);
    if (auto* container = dynamic_cast<TWinControl*>(raw))
        for (const FormObject& child : description.children)
            LoadComponent(child, container);
    else if (!description.children.empty())
        throw Exception("form description: " + description.name + " can't hold controls");
}

void TForm::ApplyProperties(TComponent& component, const FormObject& description) {
    for (const FormProperty& p : description.properties) {
        const std::string& n = p.name;
        auto notify = [&]() -> TNotifyEvent {
            auto it = notifyHandlers_.find(Identifier(p));
            if (it == notifyHandlers_.end()) Refuse(p, "no handler named " + p.value.text);
            return it->second;
        };
        if (auto* form = dynamic_cast<TForm*>(&component)) {
            if (n == "Position") {
                form->SetPosition(
                    Named<TPosition>(p, {{"poDesigned", TPosition::poDesigned},
                                         {"poDesktopCenter", TPosition::poDesktopCenter},
                                         {"poScreenCenter", TPosition::poScreenCenter}}));
                continue;
            }
            if (n == "Font.Name") {
                form->Font().Name = Text(p);
                continue;
            }
            if (n == "Font.Height") {
                form->Font().Height = static_cast<int>(Integer(p));
                continue;
            }
            if (n == "OnCreate") {
                form->OnCreate = notify();
                continue;
            }
            if (n == "OnClose") {
                auto it = closeHandlers_.find(Identifier(p));
                if (it == closeHandlers_.end()) Refuse(p, "no handler named " + p.value.text);
                form->OnClose = it->second;
                continue;
            }
            // Kept in the description for its readers; the stand-in works at 96 pixels an inch.
            if (n == "PixelsPerInch" || n == "TextHeight") continue;
        }
        auto* control = dynamic_cast<TControl*>(&component);
        if (control && ApplyControlProperty(*control, p)) continue;
        if (auto* button = dynamic_cast<TButton*>(&component); button && n == "OnClick") {
            button->OnClick = notify();
            continue;
        }
        if (auto* edit = dynamic_cast<TEdit*>(&component)) {
            if (n == "Text") {
                edit->SetText(Text(p));
                continue;
            }
            if (n == "ReadOnly") {
                edit->SetReadOnly(Boolean(p));
                continue;
            }
            if (n == "CharCase") {
                edit->SetCharCase(
                    Named<TEditCharCase>(p, {{"ecNormal", TEditCharCase::ecNormal},
                                             {"ecUpperCase", TEditCharCase::ecUpperCase},
                                             {"ecLowerCase", TEditCharCase::ecLowerCase}}));
                continue;
            }
        }
        if (auto* combo = dynamic_cast<TComboBox*>(&component)) {
            if (n == "Items.Strings") {
                if (p.value.kind != FormValue::Kind::TextList) Refuse(p, "a list is needed");
                combo->Items().Assign(p.value.list);
                continue;
            }
            // The index refers to the items, which may come later in the description.
            if (n == "ItemIndex") continue;
            if (n == "ItemHeight") {
                combo->SetItemHeight(static_cast<int>(Integer(p)));
                continue;
            }
            if (n == "Style") {
                combo->SetStyle(
                    Named<TComboBoxStyle>(p, {{"csDropDown", TComboBoxStyle::csDropDown},
                                              {"csDropDownList", TComboBoxStyle::csDropDownList}}));
                continue;
            }
        }
        if (auto* list = dynamic_cast<TListBox*>(&component)) {
            if (n == "ItemHeight") {
                list->SetItemHeight(static_cast<int>(Integer(p)));
                continue;
            }
            if (n == "Items.Strings") {
                if (p.value.kind != FormValue::Kind::TextList) Refuse(p, "a list is needed");
                list->Items().Assign(p.value.list);
                continue;
            }
        }
        if (auto* label = dynamic_cast<TLabel*>(&component)) {
            if (n == "Alignment") {
                label->SetAlignment(
                    Named<TAlignment>(p, {{"taLeftJustify", TAlignment::taLeftJustify},
                                          {"taRightJustify", TAlignment::taRightJustify},
                                          {"taCenter", TAlignment::taCenter}}));
                continue;
            }
            if (n == "AutoSize") {
                label->SetAutoSize(Boolean(p));
                continue;
            }
        }
        Refuse(p, std::string("not a property of ") + component.ClassName());
    }
    if (auto* combo = dynamic_cast<TComboBox*>(&component))
        if (const FormProperty* index = description.Find("ItemIndex"))
            combo->SetItemIndex(static_cast<int>(Integer(*index)));
}

// ---- Showing and closing --------------------------------------------------------------

void TForm::Show() {
    if (!Native()) {
        CreateNative();
        TheWidgetSet().FormCreated(*this);
    }
    SetVisible(true);
    showing_ = true;
}

void TForm::Close() {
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
    terminated_ = false;
    mainForm_->Show();
    TheWidgetSet().Run(*mainForm_);
}

void TApplication::ProcessMessages() {
    TheWidgetSet().ProcessMessages();
}

void TApplication::CheckCloseFlag() {
    if (stopFlag_ && *stopFlag_ != 0 && mainForm_ && !terminated_) mainForm_->Close();
}

void TApplication::Terminate() {
    terminated_ = true;
    TheWidgetSet().Terminate();
}

void TApplication::ShowException(const Exception& e) {
    TheWidgetSet().ShowException(title_, e.Message());
}

void TApplication::FreeForms() {
    forms_.clear();
    mainForm_ = nullptr;
    terminated_ = false;
}

void TScreen::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    TheWidgetSet().SetScreenCursor(cursor);
}

} // namespace vcl
