// Building a form from its description: every component made by its class name, and every
// property set by name through one table per control class. A class's table holds its own
// properties and takes in those of the class it derives from.
#include "Forms.h"

#include <functional>
#include <map>

namespace vcl {
namespace {

[[noreturn]] void Refuse(const FormProperty& p, const std::string& why) {
    throw Exception("form description, line " + std::to_string(p.line) + ": " + p.name + ": " +
                    why);
}

// For faults of a whole object, such as its class or its name, where there is no single property
// to point to.
[[noreturn]] void Refuse(const FormObject& o, const std::string& why) {
    throw Exception("form description, line " + std::to_string(o.line) + ": " + why);
}

// The readers from here on check the kind of the value before they touch it, so a setter never
// sees a value of the wrong kind.
int Integer(const FormProperty& p) {
    if (p.value.kind != FormValue::Kind::Integer) Refuse(p, "a number is needed");
    return static_cast<int>(p.value.integer);
}

const std::string& Text(const FormProperty& p) {
    if (p.value.kind != FormValue::Kind::Text) Refuse(p, "a quoted text is needed");
    return p.value.text;
}

const std::string& Identifier(const FormProperty& p) {
    if (p.value.kind != FormValue::Kind::Identifier) Refuse(p, "a name is needed");
    return p.value.text;
}

const std::vector<std::string>& TextList(const FormProperty& p) {
    if (p.value.kind != FormValue::Kind::TextList) Refuse(p, "a list is needed");
    return p.value.list;
}

template <typename Enum>
Enum Named(const FormProperty& p, const std::map<std::string, Enum>& names) {
    // Identifier refuses a quoted text or a number first; only then is the name looked up. The
    // match is exact, including case.
    auto it = names.find(Identifier(p));
    if (it == names.end()) Refuse(p, "unknown value " + p.value.text);
    return it->second;
}

// Only True and False are accepted; true in lower case is refused as an unknown value.
bool Boolean(const FormProperty& p) {
    return Named<bool>(p, {{"True", true}, {"False", false}});
}

TColor Color(const FormProperty& p) {
    // A number is taken as the color value itself; anything else must be one of the names below.
    if (p.value.kind == FormValue::Kind::Integer) return static_cast<TColor>(p.value.integer);
    return Named<TColor>(p, {{"clBtnFace", clBtnFace},
                             {"clWindow", clWindow},
                             {"clSkyBlue", clSkyBlue},
                             {"clDefault", clDefault}});
}

// What a property setter may need besides the object and the value.
struct Loading {
    TForm& form;
    // Steps to take once all of an object's properties are set (an index into items that the
    // description may list later).
    std::vector<std::function<void()>> afterwards;

    // Looks the handler up by name in the form and returns a copy. The form must know the name by
    // the time the description is loaded, or the load is refused.
    TNotifyEvent Notify(const FormProperty& p) const {
        const TNotifyEvent* handler = form.NotifyHandler(Identifier(p));
        if (!handler) Refuse(p, "no handler named " + p.value.text);
        return *handler;
    }
};

// One signature for all setters, whether or not they need the Loading, so that a table can hold
// them side by side.
template <typename T> using Setter = std::function<void(T&, const FormProperty&, Loading&)>;

// Maps property names to setters for one control class. A derived class's table is built from its
// base's table, so a property added to ControlProperties becomes available to the form and to
// every control class below.
template <typename T> struct PropertyTable {
    std::map<std::string, Setter<T>> setters;

    PropertyTable(std::initializer_list<std::pair<const std::string, Setter<T>>> own)
        : setters(own) {}
    // This class's own properties, then those of the base class B.
    template <typename B>
    PropertyTable(const PropertyTable<B>& base,
                  std::initializer_list<std::pair<const std::string, Setter<T>>> own)
        : setters(own) {
        // emplace leaves an existing entry alone, so a class's own setter wins over a base setter
        // of the same name. Each base setter is copied into a wrapper that takes a T and passes it
        // on as the base type; the new table does not refer to the base table afterwards.
        for (const auto& [name, set] : base.setters)
            setters.emplace(name, [set = set](T& object, const FormProperty& p, Loading& l) {
                set(object, p, l);
            });
    }

    // Runs the setter for the property's name. A name missing from the table stops the load: Text
    // on a button gives "not a property of TButton".
    void Apply(T& object, const FormProperty& p, Loading& loading) const {
        auto it = setters.find(p.name);
        if (it != setters.end()) {
            it->second(object, p, loading);
            return;
        }
        Refuse(p, std::string("not a property of ") + object.ClassName());
    }
};

// The item lists of combo and list boxes, alike.
template <typename T> void SetItems(T& control, const FormProperty& p, Loading&) {
    control.Items().Assign(TextList(p));
}

// The tables below copy this one while they are being built. Objects at namespace scope in one
// source file are initialized from top to bottom, so this definition has to stay above theirs.
const PropertyTable<TControl> ControlProperties{
    {"Left", [](TControl& c, const FormProperty& p, Loading&) { c.SetLeft(Integer(p)); }},
    {"Top", [](TControl& c, const FormProperty& p, Loading&) { c.SetTop(Integer(p)); }},
    {"Width", [](TControl& c, const FormProperty& p, Loading&) { c.SetWidth(Integer(p)); }},
    {"Height", [](TControl& c, const FormProperty& p, Loading&) { c.SetHeight(Integer(p)); }},
    {"Caption", [](TControl& c, const FormProperty& p, Loading&) { c.SetCaption(Text(p)); }},
    {"Enabled", [](TControl& c, const FormProperty& p, Loading&) { c.SetEnabled(Boolean(p)); }},
    {"Visible", [](TControl& c, const FormProperty& p, Loading&) { c.SetVisible(Boolean(p)); }},
    {"Color", [](TControl& c, const FormProperty& p, Loading&) { c.SetColor(Color(p)); }},
    {"Cursor",
     [](TControl& c, const FormProperty& p, Loading&) {
         c.SetCursor(Named<TCursor>(p, {{"crDefault", crDefault},
                                        {"crArrow", crArrow},
                                        {"crIBeam", crIBeam},
                                        {"crHourGlass", crHourGlass}}));
     }},
    {"TabOrder", [](TControl& c, const FormProperty& p, Loading&) { c.SetTabOrder(Integer(p)); }},
    {"TabStop", [](TControl& c, const FormProperty& p, Loading&) { c.SetTabStop(Boolean(p)); }},
};

// The form takes the common properties as well as its own, since it is set up through the same
// kind of table as the controls on it.
const PropertyTable<TForm> FormProperties{
    ControlProperties,
    {
        {"Position",
         [](TForm& f, const FormProperty& p, Loading&) {
             f.SetPosition(Named<TPosition>(p, {{"poDesigned", TPosition::poDesigned},
                                                {"poDesktopCenter", TPosition::poDesktopCenter},
                                                {"poScreenCenter", TPosition::poScreenCenter}}));
         }},
        {"Font.Name",
         [](TForm& f, const FormProperty& p, Loading&) {
             // Changes one field of the current font and sets the whole font again, so Font.Name
             // and Font.Height can come in either order without undoing each other.
             TFont font = f.Font();
             font.Name = Text(p);
             f.SetFont(font);
         }},
        {"Font.Height",
         [](TForm& f, const FormProperty& p, Loading&) {
             TFont font = f.Font();
             font.Height = Integer(p);
             f.SetFont(font);
         }},
        {"OnCreate", [](TForm& f, const FormProperty& p, Loading& l) { f.OnCreate = l.Notify(p); }},
        {"OnClose",
         [](TForm& f, const FormProperty& p, Loading&) {
             // Close handlers have a type of their own, TCloseEvent, so Loading::Notify can't
             // supply them and the lookup is done here.
             const TCloseEvent* handler = f.CloseHandler(Identifier(p));
             if (!handler) Refuse(p, "no handler named " + p.value.text);
             f.OnClose = *handler;
         }},
        {"PixelsPerInch",
         [](TForm& f, const FormProperty& p, Loading&) {
             const int ppi = Integer(p);
             // LoadFromDescription passes this density to ScaleBy as the one to scale from, so
             // zero and negative values must not get through.
             if (ppi < 1 || ppi > 10000) Refuse(p, "a pixel density from 1 to 10000");
             f.SetPixelsPerInch(ppi);
         }},
        {"Scaled", [](TForm& f, const FormProperty& p, Loading&) { f.SetScaled(Boolean(p)); }},
        // Kept in the description for its readers: the font's own metrics decide.
        {"TextHeight", [](TForm&, const FormProperty& p, Loading&) { (void)Integer(p); }},
    }};

const PropertyTable<TButton> ButtonProperties{
    ControlProperties,
    {{"OnClick", [](TButton& b, const FormProperty& p, Loading& l) { b.OnClick = l.Notify(p); }}}};

// Text and CharCase may be listed in either order: SetText applies the case set so far, and
// SetCharCase converts the text already held.
const PropertyTable<TEdit> EditProperties{
    ControlProperties,
    {
        {"Text", [](TEdit& e, const FormProperty& p, Loading&) { e.SetText(Text(p)); }},
        {"ReadOnly", [](TEdit& e, const FormProperty& p, Loading&) { e.SetReadOnly(Boolean(p)); }},
        {"CharCase",
         [](TEdit& e, const FormProperty& p, Loading&) {
             e.SetCharCase(Named<TEditCharCase>(p, {{"ecNormal", TEditCharCase::ecNormal},
                                                    {"ecUpperCase", TEditCharCase::ecUpperCase},
                                                    {"ecLowerCase", TEditCharCase::ecLowerCase}}));
         }},
    }};

const PropertyTable<TComboBox> ComboBoxProperties{
    ControlProperties,
    {
        {"Items.Strings", SetItems<TComboBox>},
        {"ItemIndex",
         [](TComboBox& c, const FormProperty& p, Loading& l) {
             // The index refers to the items, which the description may list after it.
             const int index = Integer(p);
             // Set at once, an ItemIndex of 2 listed before the items would meet an empty list and
             // become -1. The step keeps a reference to the control, which is fine because Make
             // runs it before returning, and its own copy of the index.
             l.afterwards.push_back([&c, index] { c.SetItemIndex(index); });
         }},
        {"ItemHeight",
         [](TComboBox& c, const FormProperty& p, Loading&) { c.SetItemHeight(Integer(p)); }},
        {"Style",
         [](TComboBox& c, const FormProperty& p, Loading&) {
             c.SetStyle(
                 Named<TComboBoxStyle>(p, {{"csDropDown", TComboBoxStyle::csDropDown},
                                           {"csDropDownList", TComboBoxStyle::csDropDownList}}));
         }},
    }};

const PropertyTable<TListBox> ListBoxProperties{
    ControlProperties,
    {
        {"Items.Strings", SetItems<TListBox>},
        {"ItemHeight",
         [](TListBox& c, const FormProperty& p, Loading&) { c.SetItemHeight(Integer(p)); }},
    }};

const PropertyTable<TLabel> LabelProperties{
    ControlProperties,
    {
        {"Alignment",
         [](TLabel& c, const FormProperty& p, Loading&) {
             c.SetAlignment(Named<TAlignment>(p, {{"taLeftJustify", TAlignment::taLeftJustify},
                                                  {"taRightJustify", TAlignment::taRightJustify},
                                                  {"taCenter", TAlignment::taCenter}}));
         }},
        {"AutoSize", [](TLabel& c, const FormProperty& p, Loading&) { c.SetAutoSize(Boolean(p)); }},
    }};

// Nothing of its own, but the empty list is still needed to select the constructor that takes in a
// base table.
const PropertyTable<TGroupBox> GroupBoxProperties{ControlProperties, {}};

// A container for children, or null for a control that can't hold any: chosen by the type.
TWinControl* ContainerOf(TWinControl* control) {
    // Overload resolution prefers the nearer base class, so every class derived from TWinControl
    // comes here, edit fields and buttons included.
    return control;
}
// Of the classes LoadComponent can make, only TLabel ends up here, as it derives from TControl
// directly.
TWinControl* ContainerOf(TControl*) {
    return nullptr;
}

// Declared ahead because Make and LoadComponent call each other, one level deeper for each level
// of nested controls.
void LoadComponent(TForm& form, const FormObject& description, TWinControl& parent);

// Creates one control, sets its properties and then makes its children. The control is named and
// has its parent before any property is applied, and its children are made only after its own
// properties and deferred steps are done.
template <typename T>
void Make(TForm& form, const PropertyTable<T>& table, const FormObject& description,
          TWinControl& parent) {
    auto control = std::make_unique<T>();
    // Taken before the move below. The object itself stays where it is on the heap, so the
    // reference remains good once the form owns it.
    T& object = *control;
    object.SetName(description.name);
    object.SetParent(&parent);
    form.AddComponent(std::move(control));
    // Each control gets a Loading of its own, so deferred steps never carry over from one control
    // to another.
    Loading loading{form, {}};
    for (const FormProperty& p : description.properties)
        table.Apply(object, p, loading);
    for (const auto& step : loading.afterwards)
        step();
    // A label gives null here and is refused if the description lists children under it; without
    // children the loop below does nothing, so the null is never used.
    TWinControl* container = ContainerOf(&object);
    if (!container && !description.children.empty())
        Refuse(description, description.name + " can't hold controls");
    for (const FormObject& child : description.children)
        LoadComponent(form, child, *container);
}

void LoadComponent(TForm& form, const FormObject& description, TWinControl& parent) {
    // The whole form is searched, not just this parent, so two controls in different group boxes
    // can't share a name either.
    if (form.FindComponent(description.name))
        Refuse(description, "a second component named " + description.name);
    using Maker = void (*)(TForm&, const FormObject&, TWinControl&);
    // Built on the first call and kept. The lambdas capture nothing, which lets them convert to
    // plain function pointers. A new control class needs a property table above and an entry here;
    // any other class name is refused.
    static const std::map<std::string, Maker> classes = {
        {"TButton",
         [](TForm& f, const FormObject& d, TWinControl& p) { Make(f, ButtonProperties, d, p); }},
        {"TEdit",
         [](TForm& f, const FormObject& d, TWinControl& p) { Make(f, EditProperties, d, p); }},
        {"TComboBox",
         [](TForm& f, const FormObject& d, TWinControl& p) { Make(f, ComboBoxProperties, d, p); }},
        {"TListBox",
         [](TForm& f, const FormObject& d, TWinControl& p) { Make(f, ListBoxProperties, d, p); }},
        {"TLabel",
         [](TForm& f, const FormObject& d, TWinControl& p) { Make(f, LabelProperties, d, p); }},
        {"TGroupBox",
         [](TForm& f, const FormObject& d, TWinControl& p) { Make(f, GroupBoxProperties, d, p); }},
    };
    auto it = classes.find(description.className);
    if (it == classes.end()) Refuse(description, "unknown class " + description.className);
    it->second(form, description, parent);
}

} // namespace

// Fetches the text, parses it and builds the form from the result. An empty text counts as a
// missing resource, and a parse error is raised with the resource's name in front; both happen
// before the form is touched.
void TForm::LoadFromResource(const std::string& resourceName) {
    const std::string text = LoadFormResource(resourceName);
    if (text.empty()) throw Exception("form resource " + resourceName + " not found");
    FormObject description;
    std::string error;
    if (!ReadFormDescription(text, description, error))
        throw Exception("form resource " + resourceName + ": " + error);
    LoadFromDescription(description);
}

// Sets the form's own properties, then makes the controls in the order listed, then scales. A
// refusal on the way leaves as an exception, and what was set before it is not undone here.
void TForm::LoadFromDescription(const FormObject& description) {
    SetName(description.name);
    SetFormClassName(description.className);
    // None of the form's setters adds a deferred step, so afterwards stays empty and is not run
    // for the form.
    Loading loading{*this, {}};
    for (const FormProperty& p : description.properties)
        FormProperties.Apply(*this, p, loading);
    for (const FormObject& child : description.children)
        LoadComponent(*this, child, *this);
    // Designed at one density, shown at the screen's.
    const int screen = TheWidgetSet().ScreenPixelsPerInch();
    // Scaling waits until the controls exist and hold their designed sizes. For a form designed at
    // 96 and a screen at 120, the call is ScaleBy(120, 96), a factor of 1.25, which turns a width
    // of 100 into 125. Equal densities, or a screen density of zero or less, leave the form as
    // designed.
    if (scaled_ && screen > 0 && screen != pixelsPerInch_) {
        ScaleBy(screen, pixelsPerInch_);
        // The sizes now belong to the screen's density, so the field has to say so; otherwise a
        // later comparison would scale them again.
        pixelsPerInch_ = screen;
    }
}

} // namespace vcl
