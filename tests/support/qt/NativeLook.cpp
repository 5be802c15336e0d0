// What the Qt widgets show.
#include "support/NativeLook.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace testing_support::native {
namespace {

// Goes through control.Widget() unchecked, so the control must already have its native widget when
// a test asks.
QWidget* Of(const vcl::TControl& control) {
    return static_cast<QWidget*>(control.Widget()->Handle());
}
// Null when the widget is of another class. Text relies on that to probe; the other callers
// dereference the result at once.
template <typename W> W* As(const vcl::TControl& control) {
    return qobject_cast<W*>(Of(control));
}

} // namespace

// Tries one class after another by pointer, so an empty field returns "" and doesn't fall through
// to the window title, which serves forms.
std::string Text(const vcl::TControl& control) {
    if (auto* b = As<QPushButton>(control)) return b->text().toStdString();
    if (auto* l = As<QLabel>(control)) return l->text().toStdString();
    if (auto* e = As<QLineEdit>(control)) return e->text().toStdString();
    if (auto* g = As<QGroupBox>(control)) return g->title().toStdString();
    if (auto* c = As<QComboBox>(control)) return c->currentText().toStdString();
    return Of(control)->windowTitle().toStdString();
}

std::string TypeInto(const vcl::TEdit& edit, const std::string& keys) {
    QLineEdit* e = As<QLineEdit>(edit);
    e->setFocus();
    // Moves to the end without selecting, so the keys are appended: "12" with "34" typed gives
    // "1234", before any change the field itself makes.
    e->end(false);
    QTest::keyClicks(e, QString::fromStdString(keys));
    return e->text().toStdString();
}

bool Editable(const vcl::TComboBox& combo) {
    return As<QComboBox>(combo)->isEditable();
}

int Count(const vcl::TComboBox& combo) {
    return As<QComboBox>(combo)->count();
}

int ItemHeight(const vcl::TComboBox& combo) {
    // Reads the hint stored on the first item; an empty combo gives an invalid size, height -1.
    return As<QComboBox>(combo)->itemData(0, Qt::SizeHintRole).toSize().height();
}

int ItemHeight(const vcl::TListBox& list) {
    // The list needs at least one row, since item(0) is null on an empty one.
    return As<QListWidget>(list)->item(0)->sizeHint().height();
}

int Width(const vcl::TControl& control) {
    return Of(control)->width();
}

bool Enabled(const vcl::TControl& control) {
    return Of(control)->isEnabled();
}

int FontHeight(const vcl::TControl& control) {
    // QFontInfo gives the pixel size of the font in use, even where the QFont was set in points
    // and its own pixelSize() is -1.
    return QFontInfo(Of(control)->font()).pixelSize();
}

bool ShowsCursor(const vcl::TControl& control, vcl::TCursor cursor) {
    // The widget's own cursor or one inherited from its parent; an application-wide override
    // cursor doesn't show up here.
    const Qt::CursorShape shape = Of(control)->cursor().shape();
    switch (cursor) {
    case vcl::crHourGlass:
        return shape == Qt::WaitCursor;
    case vcl::crIBeam:
        return shape == Qt::IBeamCursor;
    default:
        return shape == Qt::ArrowCursor;
    }
}

Rect Place(const vcl::TControl& form) {
    // Includes the window frame, which geometry() leaves out.
    const QRect r = Of(form)->frameGeometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

Rect Bounds(const vcl::TControl& control) {
    const QRect r = Of(control)->geometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

bool SendDensityChange(const vcl::TControl&, int, const Rect&) {
    return false;
}

Rect ScreenArea() {
    const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

} // namespace testing_support::native
