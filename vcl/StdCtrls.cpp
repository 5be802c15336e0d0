/*
 * Keeps each standard control's state in its own fields and mirrors it to a native widget once
 * there is one. MakeWidget creates the widget inside the parent's and remembers a typed pointer to
 * it; Replay then sends the stored fields across, the base class's first. Setters work before and
 * after that point: they store the value, and call the widget only when HasWidget says it exists.
 * The item lists of combo and list boxes reach the widget through a change callback set in the
 * constructor.
 */
#include "StdCtrls.h"

namespace vcl {
namespace {

// Keeps a typed pointer to a new widget for its control, and hands it over as the base type.
template <typename WS> std::unique_ptr<WSControl> Keep(std::unique_ptr<WS> widget, WS*& typed) {
    // The typed pointer does not own the widget; the returned unique_ptr does. It is taken before
    // the move, which leaves widget null.
    typed = widget.get();
    return widget;
}

} // namespace

// ---- TButton, TGroupBox: nothing beyond the base's fields ---------------------------------

std::unique_ptr<WSControl> TButton::MakeWidget(WSControl* parent) {
    return parent ? widgetset::CreateButton(*this, *parent) : nullptr;
}

std::unique_ptr<WSControl> TGroupBox::MakeWidget(WSControl* parent) {
    return parent ? widgetset::CreateGroupBox(*this, *parent) : nullptr;
}

// ---- TEdit ----------------------------------------------------------------------------------

std::unique_ptr<WSControl> TEdit::MakeWidget(WSControl* parent) {
    // Without a parent widget there is nothing to create the native control in, so no widget is
    // made and edit_ stays as it was.
    if (!parent) return nullptr;
    return Keep(widgetset::CreateEdit(*this, *parent), edit_);
}

void TEdit::Replay() {
    TWinControl::Replay();
    edit_->SetReadOnly(readOnly_);
    edit_->SetCharCase(charCase_);
    edit_->SetText(text_);
}

void TEdit::SetText(const std::string& text) {
    // The case is applied here and not left to the widget, so Text() gives the same answer with or
    // without one.
    text_ = ApplyCharCase(text, charCase_);
    if (HasWidget()) edit_->SetText(text_);
}

void TEdit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (HasWidget()) edit_->SetReadOnly(readOnly);
}

void TEdit::SetCharCase(TEditCharCase charCase) {
    charCase_ = charCase;
    if (HasWidget()) edit_->SetCharCase(charCase);
    // Runs the held text through the new case and stores the result. The earlier spelling is not
    // kept, so going back to ecNormal can't bring it back.
    SetText(text_);
}

// ---- TComboBox ------------------------------------------------------------------------------

TComboBox::TComboBox() {
    SetTabStop(true);
    SetColor(clWindow);
    items_.OnChange([this](TStrings::Change) {
        // The index is checked before the widget gets the list, so the two agree. With item 3
        // selected and the list cut to two items, the selection becomes -1; an index still in
        // range stays, whatever text is now at that place.
        if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
        if (HasWidget()) combo_->SetItems(items_.Strings(), itemIndex_);
    });
}

std::unique_ptr<WSControl> TComboBox::MakeWidget(WSControl* parent) {
    if (!parent) return nullptr;
    return Keep(widgetset::CreateComboBox(*this, *parent), combo_);
}

void TComboBox::Replay() {
    TWinControl::Replay();
    combo_->SetStyle(style_);
    combo_->SetItemHeight(itemHeight_);
    combo_->SetItems(items_.Strings(), itemIndex_);
}

void TComboBox::SetStyle(TComboBoxStyle style) {
    style_ = style;
    if (HasWidget()) combo_->SetStyle(style);
}

void TComboBox::ChangeScale(int m, int d) {
    TWinControl::ChangeScale(m, d);
    // Goes through the setter so that an existing widget gets the scaled height as well as the
    // field.
    SetItemHeight(ScaledBy(itemHeight_, m, d));
}

void TComboBox::SetItemHeight(int h) {
    itemHeight_ = h;
    if (HasWidget()) combo_->SetItemHeight(h);
}

void TComboBox::SetItemIndex(int index) {
    // An index outside the list selects nothing: with three items, 0 to 2 are kept, while 3 or -5
    // become -1.
    itemIndex_ = index >= 0 && index < items_.Count() ? index : -1;
    if (HasWidget()) combo_->SetItemIndex(itemIndex_);
}

std::string TComboBox::Text() const {
    return itemIndex_ >= 0 ? items_[itemIndex_] : std::string();
}

// ---- TListBox -------------------------------------------------------------------------------

TListBox::TListBox() {
    SetTabStop(true);
    SetColor(clWindow);
    items_.OnChange([this](TStrings::Change change) {
        // Changes made before the widget exists need no action here, as Replay sends the whole
        // list.
        if (!HasWidget()) return;
        switch (change) {
        case TStrings::Change::Added:
            // An added item is taken to be the last one, so the widget gets that one alone and not
            // the whole list again.
            list_->Add(items_.Strings().back());
            break;
        case TStrings::Change::Cleared:
            list_->Clear();
            break;
        case TStrings::Change::Replaced:
            list_->SetItems(items_.Strings());
            break;
        }
    });
}

std::unique_ptr<WSControl> TListBox::MakeWidget(WSControl* parent) {
    if (!parent) return nullptr;
    return Keep(widgetset::CreateListBox(*this, *parent), list_);
}

void TListBox::Replay() {
    TWinControl::Replay();
    list_->SetItemHeight(itemHeight_);
    list_->SetItems(items_.Strings());
}

void TListBox::ChangeScale(int m, int d) {
    TWinControl::ChangeScale(m, d);
    SetItemHeight(ScaledBy(itemHeight_, m, d));
}

void TListBox::SetItemHeight(int h) {
    itemHeight_ = h;
    if (HasWidget()) list_->SetItemHeight(h);
}

// ---- TLabel ---------------------------------------------------------------------------------

std::unique_ptr<WSControl> TLabel::MakeWidget(WSControl* parent) {
    if (!parent) return nullptr;
    return Keep(widgetset::CreateLabel(*this, *parent), label_);
}

void TLabel::Replay() {
    TControl::Replay();
    label_->SetAlignment(alignment_);
    // The font is known now: an auto-sized label fits its caption, as it does whenever the
    // caption, the bounds or the font change later.
    label_->SetAutoSize(autoSize_);
}

void TLabel::SetAutoSize(bool a) {
    autoSize_ = a;
    if (HasWidget()) label_->SetAutoSize(a);
}

void TLabel::ParentFontChanged() {
    // The label stores no font of its own here; it only passes on that the font changed, so that
    // the widget can measure its caption again.
    if (HasWidget()) label_->FontChanged();
}

void TLabel::SetAlignment(TAlignment a) {
    alignment_ = a;
    if (HasWidget()) label_->SetAlignment(a);
}

} // namespace vcl
