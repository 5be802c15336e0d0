// The widget set on Linux: Qt 6 Widgets placed at the exact pixel geometry of the form
// description (no layouts), the same colours, and the busy cursor as the application's
// override cursor.
#include "vcl/Forms.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace vcl {
namespace {

// The client area a Windows frame leaves of a form's outer size (4-pixel borders, a 19-pixel
// caption): Qt sizes windows by their client area.
constexpr int FrameWidth = 8, FrameHeight = 27;

// A plain colour holds red in its lowest byte, then green, then blue: 0x00FF8000 gives red 0,
// green 0x80, blue 0xFF. A system colour holds an index in its low byte instead, and an index
// without a case of its own gets the button face grey.
QColor ToQColor(TColor c) {
    if (IsSystemColor(c)) {
        switch (c & 0xFF) {
        case 0x05:
            return QColor(0xFF, 0xFF, 0xFF); // clWindow
        case 0x0F:
            return QColor(0xF0, 0xF0, 0xF0); // clBtnFace
        default:
            return QColor(0xF0, 0xF0, 0xF0);
        }
    }
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The top-level window of a form. It has no Qt parent, so the QtNative that holds it deletes it.
class FormWidget final : public QWidget {
public:
    explicit FormWidget(TForm& form) : form_(form) {}

protected:
    // The close box asks the form, which decides and hides itself.
    void closeEvent(QCloseEvent* event) override {
        // An accepted close event would make Qt hide the window, whatever the form decides.
        event->ignore();
        form_.Close();
    }

private:
    TForm& form_;
};

// Ties one control to its Qt widget. Push carries no value: it names a property, and the current
// value is read from the control, so the control must be up to date before the push and must
// outlive this object.
class QtNative final : public NativeControl {
public:
    QtNative(TControl& control, QWidget* widget) : control_(control), widget_(widget) {}
    // Deleting a parent widget deletes its children too. The QPointer is null by then, so a
    // child's widget is not deleted twice.
    ~QtNative() override { delete widget_.data(); }

    void Push(Prop p) override {
        if (!widget_) return;
        switch (p) {
        case Prop::Bounds:
            PushBounds();
            break;
        case Prop::Caption:
            PushCaption();
            break;
        case Prop::Enabled:
            widget_->setEnabled(control_.Enabled());
            break;
        case Prop::Visible:
            PushVisible();
            break;
        case Prop::Color:
            PushColor();
            break;
        case Prop::ReadOnly:
            // The cast to TEdit holds because NewWidget makes a QLineEdit for a TEdit alone. The
            // other casts in Push rest on the same pairing.
            if (auto* e = qobject_cast<QLineEdit*>(widget_))
                e->setReadOnly(static_cast<TEdit&>(control_).ReadOnly());
            break;
        case Prop::Text:
            if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
                const QString text = Q(static_cast<TEdit&>(control_).Text());
                // setText moves the cursor to the end and drops the undo history, so an equal text
                // is left alone.
                if (e->text() != text) e->setText(text);
            }
            break;
        case Prop::Items:
            PushItems();
            break;
        case Prop::ItemIndex:
            // An index of -1 leaves nothing selected.
            if (auto* c = qobject_cast<QComboBox*>(widget_))
                c->setCurrentIndex(static_cast<TComboBox&>(control_).ItemIndex());
            break;
        case Prop::Alignment:
            if (auto* l = qobject_cast<QLabel*>(widget_)) {
                auto a = static_cast<TLabel&>(control_).Alignment();
                Qt::Alignment h = a == TAlignment::taRightJustify ? Qt::AlignRight
                                  : a == TAlignment::taCenter     ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft;
                l->setAlignment(h | Qt::AlignTop);
            }
            break;
        }
    }

    // Brings a new widget to the state of its control. Items go before ItemIndex, because an index
    // can only be selected once its item exists. A form's visibility is left out, so that it does
    // not appear on the screen merely by being created.
    void ReplayAll() {
        replaying_ = true;
        for (Prop p : {Prop::Bounds, Prop::Caption, Prop::Enabled, Prop::Color, Prop::ReadOnly,
                       Prop::Text, Prop::Items, Prop::ItemIndex, Prop::Alignment})
            Push(p);
        if (!dynamic_cast<TForm*>(&control_)) PushVisible();
        replaying_ = false;
    }

    QWidget* Widget() const { return widget_; }

private:
    // Forms give their outer size, which is cut down to the client area: 408 by 327 becomes 400 by
    // 300. Their position is set here only when it is the designed one; PushVisible places the
    // others.
    void PushBounds() {
        if (auto* form = dynamic_cast<TForm*>(&control_)) {
            widget_->resize(form->Width() - FrameWidth, form->Height() - FrameHeight);
            if (form->Position() == TPosition::poDesigned) widget_->move(form->Left(), form->Top());
            return;
        }
        widget_->setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
    }

    void PushCaption() {
        const QString caption = Q(control_.Caption());
        if (auto* b = qobject_cast<QPushButton*>(widget_))
            b->setText(caption);
        else if (auto* g = qobject_cast<QGroupBox*>(widget_))
            g->setTitle(caption);
        else if (auto* l = qobject_cast<QLabel*>(widget_)) {
            l->setText(caption);
            // The description holds the designed size; only a caption changed later resizes.
            if (!replaying_ && static_cast<TLabel&>(control_).AutoSize()) l->adjustSize();
        } else if (dynamic_cast<TForm*>(&control_))
            widget_->setWindowTitle(caption);
    }

    // A form that is not at its designed position is centred on every push that shows it. In an
    // available area of 1920 by 1040 at the origin the centre is (959, 519), so a 400 by 300 form
    // goes to (759, 369). The outer size is used because move() places a window by its frame.
    void PushVisible() {
        if (!control_.Visible()) {
            widget_->hide();
            return;
        }
        if (auto* form = dynamic_cast<TForm*>(&control_);
            form && form->Position() != TPosition::poDesigned) {
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect area = screen->availableGeometry();
                widget_->move(area.center() - QPoint(form->Width() / 2, form->Height() / 2));
            }
        }
        widget_->show();
    }

    // Entry fields, lists and combo boxes paint their inside with the Base role, the other widgets
    // with Window. A child widget does not fill its background by default, hence
    // setAutoFillBackground. clDefault leaves the palette as it stands.
    void PushColor() {
        const TColor c = control_.Color();
        if (c == clDefault) return;
        QPalette palette = widget_->palette();
        const QColor color = ToQColor(c);
        if (qobject_cast<QLineEdit*>(widget_) || qobject_cast<QListWidget*>(widget_) ||
            qobject_cast<QComboBox*>(widget_)) {
            palette.setColor(QPalette::Base, color);
        } else {
            palette.setColor(QPalette::Window, color);
            widget_->setAutoFillBackground(true);
        }
        widget_->setPalette(palette);
    }

    void PushItems() {
        if (auto* c = qobject_cast<QComboBox*>(widget_)) {
            auto& combo = static_cast<TComboBox&>(control_);
            // Clearing and refilling change the current index (the first item added to an empty
            // box can become current), and each change would reach ItemSelectedByUser as if the
            // user had chosen it. The blocker lasts until the control's own index is set again.
            QSignalBlocker quiet(c);
            c->clear();
            for (const std::string& s : combo.Items().Strings())
                c->addItem(Q(s));
            c->setCurrentIndex(combo.ItemIndex());
        } else if (auto* l = qobject_cast<QListWidget*>(widget_)) {
            auto& list = static_cast<TListBox&>(control_);
            auto add = [&](const std::string& s) {
                // Constructed with the list as parent, the item appends itself and belongs to the
                // list.
                auto* item = new QListWidgetItem(Q(s), l);
                item->setSizeHint(QSize(0, list.ItemHeight()));
            };
            // An added string is appended without rebuilding the list. It is taken from the end of
            // Items(), so this case counts on one push for each string added.
            switch (list.LastChange()) {
            case TStrings::Change::Added:
                add(list.Items().Strings().back());
                break;
            case TStrings::Change::Cleared:
                l->clear();
                break;
            case TStrings::Change::Replaced:
                l->clear();
                for (const std::string& s : list.Items().Strings())
                    add(s);
                break;
            }
        }
    }

    TControl& control_;
    QPointer<QWidget> widget_;
    // True while ReplayAll runs; PushCaption then keeps a label's designed size.
    bool replaying_ = false;
};

// The parent's native object must exist before its children are created: with a null parent, Qt
// would make the child a window of its own. The cast holds because CreateNative makes nothing but
// QtNative objects.
QWidget* ParentWidget(TControl& control) {
    TWinControl* parent = control.Parent();
    auto* native = parent ? static_cast<QtNative*>(parent->Native()) : nullptr;
    return native ? native->Widget() : nullptr;
}

// A control that is no tab stop can still take the focus by a click.
Qt::FocusPolicy FocusFor(const TControl& c) {
    return c.TabStop() ? Qt::StrongFocus : Qt::ClickFocus;
}

// Picks the widget by the control's class and connects the user's actions to it. The handlers keep
// a plain pointer to the control, so it must live as long as the widget. A class without a branch
// here gives null, which CreateNative passes on.
QWidget* NewWidget(TControl& control) {
    QWidget* parent = ParentWidget(control);
    if (auto* form = dynamic_cast<TForm*>(&control)) {
        auto* w = new FormWidget(*form);
        w->setObjectName(Q(form->Name()));
        QFont font(Q(form->Font().Name));
        // Qt accepts only positive pixel sizes, so a height of -11 becomes 11. Child widgets
        // inherit the font from the form.
        font.setPixelSize(form->Font().Height < 0 ? -form->Font().Height : form->Font().Height);
        w->setFont(font);
        if (form->Cursor() == crIBeam) w->setCursor(Qt::IBeamCursor);
        return w;
    }
    QWidget* w = nullptr;
    if (auto* button = dynamic_cast<TButton*>(&control)) {
        auto* b = new QPushButton(parent);
        QObject::connect(b, &QPushButton::clicked, [button] { button->Click(); });
        w = b;
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        auto* e = new QLineEdit(parent);
        // textEdited comes only from the user's editing, not from setText, so neither the
        // correction below nor a pushed text enters this handler again.
        QObject::connect(e, &QLineEdit::textEdited, [edit, e](const QString& typed) {
            const QString cased = Q(edit->ApplyCase(typed.toStdString()));
            if (cased != typed) {
                // setText puts the cursor at the end. If "b" is typed between "A" and "C" and the
                // case is raised, the cursor belongs at 2 in "ABC", not at 3.
                const int at = e->cursorPosition();
                e->setText(cased);
                e->setCursorPosition(at);
            }
            edit->TextEditedByUser(cased.toStdString());
        });
        w = e;
    } else if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
        auto* c = new QComboBox(parent);
        c->setEditable(combo->Style() != TComboBoxStyle::csDropDownList);
        // This signal also comes when code changes the index, which is why PushItems blocks it
        // while refilling.
        QObject::connect(c, &QComboBox::currentIndexChanged,
                         [combo](int index) { combo->ItemSelectedByUser(index); });
        w = c;
    } else if (dynamic_cast<TListBox*>(&control)) {
        auto* l = new QListWidget(parent);
        l->setUniformItemSizes(true);
        w = l;
    } else if (dynamic_cast<TLabel*>(&control)) {
        w = new QLabel(parent);
        w->setFocusPolicy(Qt::NoFocus);
    } else if (dynamic_cast<TGroupBox*>(&control)) {
        w = new QGroupBox(parent);
        w->setFocusPolicy(Qt::NoFocus);
    }
    if (!w) return nullptr;
    w->setObjectName(Q(control.Name()));
    if (!dynamic_cast<TLabel*>(&control) && !dynamic_cast<TGroupBox*>(&control))
        w->setFocusPolicy(FocusFor(control));
    // Controls keep their own cursor, not the one of the form's surface.
    if (!dynamic_cast<TEdit*>(&control)) w->setCursor(Qt::ArrowCursor);
    return w;
}

// Walks the controls depth first. A container with children adds their tab stops in its own place
// and not itself; a control without a widget is skipped along with everything inside it.
void CollectTabStops(const TWinControl& container, std::vector<QWidget*>& out) {
    for (TControl* child : container.ControlsInTabOrder()) {
        auto* native = static_cast<QtNative*>(child->Native());
        if (!native || !native->Widget()) continue;
        if (auto* inner = dynamic_cast<TWinControl*>(child); inner && !inner->Controls().empty()) {
            CollectTabStops(*inner, out);
        } else if (child->TabStop()) {
            out.push_back(native->Widget());
        }
    }
}

class QtWidgetSet final : public WidgetSet {
public:
    // Qt needs its application object before the first widget, so the entry points that may come
    // first call this. Repeated calls do nothing.
    void Initialize() override {
        if (QApplication::instance()) return;
        // QApplication keeps referring to argc and argv for its whole life, so they are static.
        static int argc = 1;
        static char name[] = "kamplo-ic-test";
        static char* argv[] = {name, nullptr};
        // Never deleted: a QApplication destroyed during static destruction crashes inside Qt,
        // and the process ends right after the loop in any case.
        application_ = new QApplication(argc, argv);
    }

    std::unique_ptr<NativeControl> CreateNative(TControl& control) override {
        Initialize();
        QWidget* widget = NewWidget(control);
        if (!widget) return nullptr;
        auto native = std::make_unique<QtNative>(control, widget);
        native->ReplayAll();
        return native;
    }

    // Chains neighbours in pairs: A, B, C gives A to B, then B to C. The widgets must all exist by
    // now; with fewer than two there is nothing to chain.
    void FormCreated(TForm& form) override {
        std::vector<QWidget*> order;
        CollectTabStops(form, order);
        for (size_t i = 1; i < order.size(); ++i)
            QWidget::setTabOrder(order[i - 1], order[i]);
    }

    void Run(TForm&) override {
        // The timer also wakes the waiting loop about every 50 ms, so Terminated() is looked at
        // again even when no other event comes.
        QTimer closeFlag;
        QObject::connect(&closeFlag, &QTimer::timeout, [] { Application->CheckCloseFlag(); });
        closeFlag.start(50);
        while (!Application->Terminated())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Handles what was still queued when the loop ended.
        QCoreApplication::processEvents();
    }

    void ProcessMessages() override { QCoreApplication::processEvents(); }

    void Terminate() override {
        // The loop in Run may be asleep waiting for events; waking it lets it see the end at once.
        // Without a dispatcher there is no loop to wake.
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    }

    // Qt stacks override cursors, but callers here set one state. A second cursor therefore
    // replaces the first instead of being stacked, and crDefault empties the stack, so one reset
    // is enough after several settings.
    void SetScreenCursor(TCursor cursor) override {
        Initialize();
        if (cursor == crDefault) {
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            return;
        }
        const Qt::CursorShape shape = cursor == crHourGlass ? Qt::WaitCursor
                                      : cursor == crIBeam   ? Qt::IBeamCursor
                                                            : Qt::ArrowCursor;
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(shape);
        else
            QApplication::setOverrideCursor(shape);
    }

    void ShowException(const std::string& title, const std::string& message) override {
        Initialize();
        // Blocks until the user closes the box, while its own event loop keeps running events.
        QMessageBox::critical(nullptr, Q(title), Q(message));
    }

    void SetApplicationTitle(const std::string& title) override {
        Initialize();
        QCoreApplication::setApplicationName(Q(title));
    }

private:
    QApplication* application_ = nullptr;
};

} // namespace

WidgetSet& TheWidgetSet() {
    static QtWidgetSet widgetSet;
    return widgetSet;
}

} // namespace vcl
