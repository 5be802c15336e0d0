// The standard controls on Qt: QPushButton, QLineEdit, QComboBox, QListWidget, QLabel and
// QGroupBox, each reporting what the user does to its control.
#include "QtCodePage.h"
#include "QtControls.h"
#include "vcl/StdCtrls.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>

namespace vcl::qt {
namespace {

// Focus by Tab for tab stops, by a click for the others (both fixed when the control is made,
// as the class library's tab stops are).
template <typename W> W* Prepare(W* widget, const TControl& control, bool focusable = true) {
    widget->setObjectName(Q(control.Name()));
    widget->setFocusPolicy(!focusable          ? Qt::NoFocus
                           : control.TabStop() ? Qt::StrongFocus
                                               : Qt::ClickFocus);
    return widget;
}

// A character turns to the field's case only where the code page carries that case too: a
// letter whose capital it lacks (µ, say) stays as typed rather than become one it can't send.
QString Cased(const QString& text, TEditCharCase charCase) {
    if (charCase == TEditCharCase::ecNormal) return text;
    QString out = text;
    for (QChar& c : out) {
        const QChar other = charCase == TEditCharCase::ecUpperCase ? c.toUpper() : c.toLower();
        if (InCodePage(other) || !InCodePage(c)) c = other;
    }
    return out;
}

class QtButton final : public QtControl<WSButton, QPushButton> {
public:
    QtButton(TButton& button, QWidget* parent)
        : QtControl(Prepare(new QPushButton(parent), button)) {
        // Enter clicks a focused button, as Space does, the way a Windows button behaves; Qt's
        // buttons take Enter only in a dialog, unless they are "auto default".
        Widget()->setAutoDefault(true);
        QObject::connect(Widget(), &QPushButton::clicked, [&button] { button.Click(); });
    }
    void SetCaption(const std::string& caption) override { Widget()->setText(Q(caption)); }
};

class QtEdit final : public QtControl<WSEdit, QLineEdit> {
public:
    QtEdit(TEdit& edit, QWidget* parent) : QtControl(Prepare(new QLineEdit(parent), edit)) {
        QLineEdit* e = Widget();
        QObject::connect(e, &QLineEdit::textEdited, [this, &edit, e](const QString& typed) {
            const QString cased = Cased(typed, charCase_);
            if (cased != typed) {
                const int at = e->cursorPosition();
                e->setText(cased);
                e->setCursorPosition(at);
            }
            edit.TextEditedByUser(ToCodePage(cased));
        });
    }
    void SetText(const std::string& text) override {
        if (ToCodePage(Widget()->text()) != text) Widget()->setText(FromCodePage(text));
    }
    void SetReadOnly(bool readOnly) override { Widget()->setReadOnly(readOnly); }
    void SetCharCase(TEditCharCase charCase) override { charCase_ = charCase; }

private:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
    Qt::CursorShape OwnCursor() const override { return Qt::IBeamCursor; }
    TEditCharCase charCase_ = TEditCharCase::ecNormal;
};

class QtComboBox final : public QtControl<WSComboBox, QComboBox> {
public:
    QtComboBox(TComboBox& combo, QWidget* parent)
        : QtControl(Prepare(new QComboBox(parent), combo)) {
        QObject::connect(Widget(), &QComboBox::currentIndexChanged,
                         [&combo](int index) { combo.ItemSelectedByUser(index); });
    }
    void SetItems(const std::vector<std::string>& items, int itemIndex) override {
        QSignalBlocker quiet(Widget());
        Widget()->clear();
        for (const std::string& s : items)
            Widget()->addItem(Q(s));
        Widget()->setCurrentIndex(itemIndex);
        SetItemHeight(itemHeight_);
    }
    void SetItemIndex(int index) override {
        QSignalBlocker quiet(Widget()); // the program's choice, not the user's
        Widget()->setCurrentIndex(index);
    }
    void SetStyle(TComboBoxStyle style) override {
        QSignalBlocker quiet(Widget());
        Widget()->setEditable(style != TComboBoxStyle::csDropDownList);
    }
    // Each item of the open list says how tall it is.
    void SetItemHeight(int height) override {
        itemHeight_ = height;
        for (int i = 0; i < Widget()->count(); ++i)
            Widget()->setItemData(i, QSize(0, height), Qt::SizeHintRole);
    }

private:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
    int itemHeight_ = 0;
};

// The selected lines of a list (or all of them), one a line, to the clipboard.
void CopyLines(QListWidget* list, bool all) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        if (all || list->item(i)->isSelected()) lines << list->item(i)->text();
    if (!lines.isEmpty()) QGuiApplication::clipboard()->setText(lines.join('\n'));
}

class QtListBox final : public QtControl<WSListBox, QListWidget> {
public:
    QtListBox(TListBox& list, QWidget* parent) : QtControl(Prepare(new QListWidget(parent), list)) {
        // A line wider than the log scrolls sideways; it is never cut short in the middle
        // (a 16-block read would lose its "..... OK").
        Widget()->setTextElideMode(Qt::ElideNone);
        Widget()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Lines can be selected and copied: Ctrl+C, or "Copy" and "Copy all" in the context
        // menu.
        QListWidget* l = Widget();
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        auto* copy = new QAction("Copy", l);
        copy->setShortcut(QKeySequence::Copy);
        copy->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(copy, &QAction::triggered, [l] { CopyLines(l, false); });
        auto* copyAll = new QAction("Copy all", l);
        QObject::connect(copyAll, &QAction::triggered, [l] { CopyLines(l, true); });
        l->addAction(copy);
        l->addAction(copyAll);
        l->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    void Add(const std::string& item) override {
        auto* entry = new QListWidgetItem(FromCodePage(item), Widget());
        constexpr int TextMargins = 8;
        entry->setSizeHint(QSize(
            Widget()->fontMetrics().horizontalAdvance(entry->text()) + TextMargins, itemHeight_));
    }
    void Clear() override { Widget()->clear(); }
    void SetItems(const std::vector<std::string>& items) override {
        Clear();
        for (const std::string& s : items)
            Add(s);
    }
    void SetItemHeight(int height) override {
        itemHeight_ = height;
        for (int i = 0; i < Widget()->count(); ++i) {
            QListWidgetItem* entry = Widget()->item(i);
            entry->setSizeHint(QSize(entry->sizeHint().width(), height));
        }
    }

private:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
    int itemHeight_ = 13;
};

class QtLabel final : public QtControl<WSLabel, QLabel> {
public:
    QtLabel(TLabel& label, QWidget* parent)
        : QtControl(Prepare(new QLabel(parent), label, false)) {}
    void SetCaption(const std::string& caption) override {
        Widget()->setText(Q(caption));
        if (autoSize_) FitCaption();
    }
    void SetBounds(int left, int top, int width, int height) override {
        QtControl::SetBounds(left, top, width, height);
        if (autoSize_) FitCaption();
    }
    void SetAutoSize(bool autoSize) override {
        autoSize_ = autoSize;
        if (autoSize_) FitCaption();
    }
    void FontChanged() override {
        if (autoSize_) FitCaption();
    }
    void SetAlignment(TAlignment a) override {
        const Qt::Alignment h = a == TAlignment::taRightJustify ? Qt::AlignRight
                                : a == TAlignment::taCenter     ? Qt::AlignHCenter
                                                                : Qt::AlignLeft;
        Widget()->setAlignment(h | Qt::AlignTop);
    }

private:
    // As wide as the caption in the label's font; the height stays as designed.
    void FitCaption() {
        QLabel* l = Widget();
        l->resize(l->fontMetrics().horizontalAdvance(l->text()), l->height());
    }
    bool autoSize_ = false;
};

// A group box as the class library draws one: the frame's top line runs through the middle of
// the caption, which sits on it near the left; the controls inside keep their designed
// positions below. Qt's styles put the caption above a frame that starts lower, into the
// controls' room, so this one draws itself.
class CaptionOnFrame final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int top = metrics.height() / 2;
        // The etched frame of a classic group box: a dark line with a light one inside it.
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(0, top, width() - 2, height() - top - 2);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(1, top + 1, width() - 2, height() - top - 2);
        const QString caption = title();
        if (caption.isEmpty()) return;
        const QRect where(6, 0, metrics.horizontalAdvance(caption) + 4, metrics.height());
        painter.fillRect(where, palette().window());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(where, Qt::AlignCenter, caption);
    }
};

class QtGroupBox final : public QtControl<WSGroupBox, QGroupBox> {
public:
    QtGroupBox(TGroupBox& group, QWidget* parent)
        : QtControl(Prepare(new CaptionOnFrame(parent), group, false)) {}
    void SetCaption(const std::string& caption) override { Widget()->setTitle(Q(caption)); }
};

} // namespace

} // namespace vcl::qt

namespace vcl::widgetset {

using namespace vcl::qt;

std::unique_ptr<WSButton> CreateButton(TButton& button, WSControl& parent) {
    return std::make_unique<QtButton>(button, WidgetOf(parent));
}
std::unique_ptr<WSEdit> CreateEdit(TEdit& edit, WSControl& parent) {
    return std::make_unique<QtEdit>(edit, WidgetOf(parent));
}
std::unique_ptr<WSComboBox> CreateComboBox(TComboBox& combo, WSControl& parent) {
    return std::make_unique<QtComboBox>(combo, WidgetOf(parent));
}
std::unique_ptr<WSListBox> CreateListBox(TListBox& list, WSControl& parent) {
    return std::make_unique<QtListBox>(list, WidgetOf(parent));
}
std::unique_ptr<WSLabel> CreateLabel(TLabel& label, WSControl& parent) {
    return std::make_unique<QtLabel>(label, WidgetOf(parent));
}
std::unique_ptr<WSGroupBox> CreateGroupBox(TGroupBox& group, WSControl& parent) {
    return std::make_unique<QtGroupBox>(group, WidgetOf(parent));
}

} // namespace vcl::widgetset

namespace vcl {

std::string ApplyCharCase(const std::string& text, TEditCharCase charCase) {
    return charCase == TEditCharCase::ecNormal
               ? text
               : qt::ToCodePage(qt::Cased(qt::FromCodePage(text), charCase));
}

} // namespace vcl
