// The standard controls: button, edit field, combo box, list box, label and group box.
#pragma once

#include "Controls.h"

namespace vcl {

class TButton : public TWinControl {
public:
    TButton() { SetTabStop(true); }
    const char* ClassName() const override { return "TButton"; }
    TNotifyEvent OnClick;
    // What a click does, from the user or from code.
    void Click() {
        if (OnClick && Enabled()) OnClick(this);
    }

protected:
    std::unique_ptr<WSControl> MakeWidget(WSControl* parent) override;
};

// A text in a field's case, as the platform cases text in the ANSI code page (each widget set
// has its own). The text a field holds is in that code page; a character typed that it can't
// carry is held as SUB (0x1A), ASCII's substitute, a control character no frame carries.
std::string ApplyCharCase(const std::string& text, TEditCharCase charCase);

class TEdit : public TWinControl {
public:
    TEdit() {
        SetTabStop(true);
        SetColor(clWindow);
    }
    const char* ClassName() const override { return "TEdit"; }
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    TEditCharCase CharCase() const { return charCase_; }
    // Turns the text to the case, and what is typed from now on.
    void SetCharCase(TEditCharCase charCase);
    // The native control reports what the user typed (already in the field's case).
    void TextEditedByUser(const std::string& text) { text_ = text; }

protected:
    std::unique_ptr<WSControl> MakeWidget(WSControl* parent) override;
    void Replay() override;

private:
    WSEdit* edit_ = nullptr;
    std::string text_;
    bool readOnly_ = false;
    TEditCharCase charCase_ = TEditCharCase::ecNormal;
};

class TComboBox : public TWinControl {
public:
    TComboBox();
    const char* ClassName() const override { return "TComboBox"; }
    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    // The selected item's text, or empty with nothing selected.
    std::string Text() const;
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int h);
    void ChangeScale(int m, int d) override;
    // The user picked another item; OnChange tells the form (not when the program sets it).
    void ItemSelectedByUser(int index) {
        itemIndex_ = index;
        if (OnChange) OnChange(this);
    }
    TNotifyEvent OnChange;

protected:
    std::unique_ptr<WSControl> MakeWidget(WSControl* parent) override;
    void Replay() override;

private:
    WSComboBox* combo_ = nullptr;
    TStrings items_;
    int itemIndex_ = -1;
    int itemHeight_ = 13;
    TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
};

class TListBox : public TWinControl {
public:
    TListBox();
    const char* ClassName() const override { return "TListBox"; }
    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int h);
    void ChangeScale(int m, int d) override;

protected:
    std::unique_ptr<WSControl> MakeWidget(WSControl* parent) override;
    void Replay() override;

private:
    WSListBox* list_ = nullptr;
    TStrings items_;
    int itemHeight_ = 13;
};

class TLabel : public TControl {
public:
    const char* ClassName() const override { return "TLabel"; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool a);
    void ParentFontChanged() override;

protected:
    std::unique_ptr<WSControl> MakeWidget(WSControl* parent) override;
    void Replay() override;

private:
    WSLabel* label_ = nullptr;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool autoSize_ = true;
};

class TGroupBox : public TWinControl {
public:
    const char* ClassName() const override { return "TGroupBox"; }

protected:
    std::unique_ptr<WSControl> MakeWidget(WSControl* parent) override;
};

} // namespace vcl
