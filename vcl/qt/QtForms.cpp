// Forms and the application on Qt: the form's top-level widget (sized by its client area, as
// Qt sizes windows), the factory of the widget set, the message loop, and the busy cursor as the
// application's override cursor.
#include "QtControls.h"
#include "vcl/Forms.h"
#include "vcl/StartSteps.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace vcl::qt {
namespace {

// The client area a Windows frame leaves of a form's outer size (4-pixel borders, a 19-pixel
// caption).
constexpr int FrameWidth = 8, FrameHeight = 27;
// The longest ProcessMessages keeps delivering messages that keep coming.
constexpr int MessagesMaxMs = 100;

// Calls queued (Application->QueueAsyncCall) while a form just shown is not painted yet wait
// for that paint, so that what they do (a look through the system's devices) never holds up
// the window's first picture; a form left unpainted (shown minimised) holds them this long.
constexpr int FirstPaintWaitMs = 200;

// The form shown and not painted yet, if any, and whether queued calls wait for its paint.
QPointer<QWidget> unpaintedForm;
bool callsAwaitPaint = false;

void PostQueuedCalls() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { Application->RunQueuedCalls(); }, Qt::QueuedConnection);
}

void ReleaseCallsAwaitingPaint() {
    if (!callsAwaitPaint) return;
    callsAwaitPaint = false;
    PostQueuedCalls();
}

// The woken loop's turn: the queued calls now, or after the first paint of a form just shown.
void RunQueuedCallsOncePainted() {
    if (!unpaintedForm || !unpaintedForm->isVisible()) {
        Application->RunQueuedCalls();
        return;
    }
    if (callsAwaitPaint) return;
    callsAwaitPaint = true;
    QTimer::singleShot(FirstPaintWaitMs, QCoreApplication::instance(), ReleaseCallsAwaitingPaint);
}

class FormWidget final : public QWidget {
public:
    explicit FormWidget(TForm& form) : form_(form) {}
    bool Painted() const { return painted_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (painted_) return;
        painted_ = true;
        StartStep("first paint");
        if (unpaintedForm == this) unpaintedForm = nullptr;
        // After the rest of this paint: the controls inside are painted after the form.
        ReleaseCallsAwaitingPaint();
    }
    // The close box asks the form, which decides and hides itself.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        form_.Close();
    }

private:
    TForm& form_;
    bool painted_ = false;
};

void CollectTabStops(const TWinControl& container, std::vector<QWidget*>& out) {
    for (TControl* child : container.ControlsInTabOrder()) {
        if (!child->Widget()) continue;
        // A container's children take its place in the order.
        if (const TWinControl* inner = child->AsContainer(); inner && !inner->Controls().empty())
            CollectTabStops(*inner, out);
        else if (child->TabStop())
            out.push_back(WidgetOf(*child->Widget()));
    }
}

class QtForm final : public QtControl<WSForm, FormWidget> {
public:
    explicit QtForm(TForm& form) : QtControl(new FormWidget(form)), form_(form) {
        FormWidget* w = Widget();
        w->setObjectName(Q(form.Name()));
        // The program's icon, the one its menu entry shows.
        const std::string icon = LoadFormResource("MAINICON");
        QPixmap pixmap;
        if (!icon.empty() && pixmap.loadFromData(reinterpret_cast<const uchar*>(icon.data()),
                                                 static_cast<uint>(icon.size()), "ICO"))
            w->setWindowIcon(QIcon(pixmap));
        StartStep("window icon loaded");
    }

    void SetBounds(int left, int top, int width, int height) override {
        Widget()->resize(width - FrameWidth, height - FrameHeight);
        if (position_ == TPosition::poDesigned)
            Widget()->move(left, top);
        else if (Widget()->isVisible())
            Center();
    }
    void SetFont(const TFont& f) override {
        QFont font(Q(f.Name));
        font.setPixelSize(f.Height < 0 ? -f.Height : f.Height);
        // The sans-serif fonts that stand in for a Windows font missing here (DejaVu Sans for
        // MS Sans Serif) run about 5 % wider than it: drawn that much narrower, the captions
        // fit the controls laid out for the designed font.
        if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) != 0)
            font.setStretch(95);
        StartStep("form's font matched");
        Widget()->setFont(font);
    }
    void SetPosition(TPosition position) override { position_ = position; }
    void SetCaption(const std::string& caption) override { Widget()->setWindowTitle(Q(caption)); }
    void SetVisible(bool visible) override {
        if (!visible) {
            Widget()->hide();
            return;
        }
        if (position_ != TPosition::poDesigned) Center();
        if (!Widget()->Painted()) unpaintedForm = Widget();
        Widget()->show();
    }
    void Created() override {
        std::vector<QWidget*> order;
        CollectTabStops(form_, order);
        for (size_t i = 1; i < order.size(); ++i)
            QWidget::setTabOrder(order[i - 1], order[i]);
    }

private:
    void Center() {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const QSize frame = Widget()->size() + QSize(FrameWidth, FrameHeight);
            Widget()->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
        }
    }

    TForm& form_;
    TPosition position_ = TPosition::poDesigned;
};

class QtWidgetSet final : public WidgetSet {
public:
    void Initialize() override {
        if (QApplication::instance()) return;
        static int argc = 1;
        static char name[] = "kamplo-ic-test";
        static char* argv[] = {name, nullptr};
        // Never deleted: a QApplication destroyed during static destruction crashes inside Qt,
        // and the process ends right after the loop in any case.
        application_ = new QApplication(argc, argv);
        StartStep("application made (platform plugin, display)");
    }

    void Run(TForm&) override {
        QTimer closeFlag;
        QObject::connect(&closeFlag, &QTimer::timeout, [] { Application->CheckCloseFlag(); });
        closeFlag.start(50);
        while (!Application->Terminated())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }

    void ProcessMessages() override {
        // Handling a message may post more (a cleared list lays itself out, then asks for a
        // paint): deliver until none is left, within a bound, so what the window shows is
        // painted before the blocking exchange that may follow.
        QCoreApplication::processEvents(QEventLoop::AllEvents, MessagesMaxMs);
    }

    void WakeForQueuedCalls() override {
        Initialize();
        QMetaObject::invokeMethod(QCoreApplication::instance(), RunQueuedCallsOncePainted,
                                  Qt::QueuedConnection);
    }

    void Terminate() override {
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    }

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
} // namespace vcl::qt

namespace vcl {

WidgetSet& TheWidgetSet() {
    static qt::QtWidgetSet widgetSet;
    return widgetSet;
}

std::unique_ptr<WSForm> widgetset::CreateForm(TForm& form) {
    return std::make_unique<qt::QtForm>(form);
}

} // namespace vcl
