// The window as built from its form description, checked on the Qt widgets a user sees.
#include "WindowFixture.h"

#include "vcl/StartSteps.h"

#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

using testing_support::WindowTest;

namespace {

struct ControlRow {
    const char* name;
    const char* qtClass;
    const char* parent;
    int left, top, width, height;
    const char* caption; // button text, group title, label text, edit text; null: not checked
    bool enabled;
};

const ControlRow Controls[] = {
    {"gbCard", "QGroupBox", "frmMain", 8, 8, 337, 217, "Card R/W Block Data", true},
    {"lblID", "QLabel", "gbCard", 8, 16, 43, 13, "Read ID:", true},
    {"edID", "QLineEdit", "gbCard", 8, 32, 185, 21, "", true},
    {"lblFirst", "QLabel", "gbCard", 8, 64, 97, 13, "First block (H) :", true},
    {"cmbFirst", "QComboBox", "gbCard", 8, 80, 81, 21, nullptr, true},
    {"lblBlock", "QLabel", "gbCard", 112, 64, 105, 13, "Block number (H) :", true},
    {"cmbBlock", "QComboBox", "gbCard", 112, 80, 81, 21, nullptr, true},
    {"lblRead", "QLabel", "gbCard", 8, 112, 177, 13, "Read Block Data :", true},
    {"edRead", "QLineEdit", "gbCard", 8, 128, 321, 21, "", true},
    {"lblWrite", "QLabel", "gbCard", 8, 160, 169, 13, "Write Block Data:", true},
    {"edWrite", "QLineEdit", "gbCard", 8, 176, 321, 21, "12345678", true},
    {"gbCmd", "QGroupBox", "frmMain", 352, 8, 121, 217, "R/W Command", true},
    {"lblPort", "QLabel", "gbCmd", 8, 24, 57, 17, "COM Port :", true},
    {"cmbPort", "QComboBox", "gbCmd", 72, 20, 41, 21, nullptr, true},
    {"btnLink", "QPushButton", "gbCmd", 8, 48, 105, 33, "&Link device", true},
    {"btnCard", "QPushButton", "gbCmd", 8, 88, 105, 25, "&Card", false},
    {"btnRead", "QPushButton", "gbCmd", 8, 120, 105, 25, "&Read", false},
    {"btnWrite", "QPushButton", "gbCmd", 8, 152, 105, 25, "&Write", false},
    {"btnExit", "QPushButton", "gbCmd", 8, 184, 105, 25, "&Exit", true},
    {"gbState", "QGroupBox", "frmMain", 8, 232, 465, 121, "R/W State:", true},
    {"lstState", "QListWidget", "gbState", 8, 16, 449, 97, nullptr, true},
};

QString CaptionOf(QWidget* w) {
    if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return {};
}

std::vector<std::string> Items(QComboBox* c) {
    std::vector<std::string> items;
    for (int i = 0; i < c->count(); ++i)
        items.push_back(c->itemText(i).toStdString());
    return items;
}

TEST_F(WindowTest, EveryControlIsWhereTheLayoutPutsIt) {
    TfrmMain& form = Open();
    QWidget* window = Widget<QWidget>("gbCard")->window();
    EXPECT_EQ(window->windowTitle().toStdString(), "KAMPLO-IC Test 0150");
    EXPECT_EQ(form.Width(), 491);
    EXPECT_EQ(form.Height(), 396);
    for (const ControlRow& row : Controls) {
        QWidget* w = Widget<QWidget>(row.name);
        ASSERT_NE(w, nullptr) << row.name;
        EXPECT_TRUE(w->inherits(row.qtClass))
            << row.name << " is a " << w->metaObject()->className();
        EXPECT_EQ(w->parentWidget()->objectName().toStdString(), row.parent) << row.name;
        auto* label = qobject_cast<QLabel*>(w);
        if (label && frmMain->Find<vcl::TLabel>(row.name)->AutoSize()) {
            // An auto-sized label is as wide as its caption in its font, wherever it was drawn.
            EXPECT_EQ(w->pos(), QPoint(row.left, row.top)) << row.name;
            EXPECT_EQ(w->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << row.name;
            EXPECT_EQ(w->height(), row.height) << row.name;
        } else {
            EXPECT_EQ(w->geometry(), QRect(row.left, row.top, row.width, row.height)) << row.name;
        }
        if (row.caption) {
            EXPECT_EQ(CaptionOf(w).toStdString(), row.caption) << row.name;
        }
        EXPECT_EQ(w->isEnabled(), row.enabled) << row.name;
        EXPECT_TRUE(w->isVisible()) << row.name;
    }
}

// Qt scales the whole window by itself (QT_SCALE_FACTOR, the screen's density): the layout
// stays in the designed units, the drawing is made at the device's resolution, and every
// caption fits its control. CTest runs this at 1 and at 1.5, where it saves a screenshot.
TEST_F(WindowTest, AtAnyScaleTheWindowIsDrawnWholeAtTheDevicesResolution) {
    TfrmMain& form = Open();
    QWidget* window = Widget<QWidget>("gbCard")->window();
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    const double scale = factor ? std::atof(factor) : 1.0;
    EXPECT_DOUBLE_EQ(window->devicePixelRatioF(), scale);
    EXPECT_EQ(form.Width(), 491) << "the layout is in designed units";
    const QPixmap shot = window->grab();
    EXPECT_EQ(shot.width(), qRound(window->width() * scale));
    EXPECT_EQ(shot.height(), qRound(window->height() * scale));
    if (const char* dir = std::getenv("KAMPLO_SCREENSHOT_DIR")) {
        const std::string file =
            std::string(dir) + "/window-at-" + (factor ? factor : "1") + ".png";
        EXPECT_TRUE(shot.save(QString::fromStdString(file))) << file;
    }
    for (const char* name : {"lblID", "lblFirst", "lblBlock", "lblRead", "lblWrite", "lblPort",
                             "btnLink", "btnCard", "btnRead", "btnWrite", "btnExit"}) {
        QWidget* w = Widget<QWidget>(name);
        QString text = CaptionOf(w);
        text.remove('&');
        EXPECT_LE(w->fontMetrics().horizontalAdvance(text), w->width()) << name << " is clipped";
        EXPECT_LE(w->fontMetrics().height(), w->height()) << name << " is clipped";
    }
}

TEST_F(WindowTest, ListsFieldsAndColoursHaveTheirSettings) {
    Open();
    auto* first = Widget<QComboBox>("cmbFirst");
    std::vector<std::string> hex;
    for (int v = 0; v <= 0x40; ++v) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", v);
        hex.push_back(digits);
    }
    EXPECT_EQ(Items(first), hex);
    EXPECT_EQ(first->currentText().toStdString(), "02");
    EXPECT_EQ(Items(Widget<QComboBox>("cmbBlock")),
              (std::vector<std::string>{"00", "01", "02", "04", "05", "06", "07", "08", "09", "0A",
                                        "0B", "0C", "0D", "0E", "0F"}));
    EXPECT_EQ(Widget<QComboBox>("cmbBlock")->currentText().toStdString(), "00");
    auto* port = Widget<QComboBox>("cmbPort");
    ASSERT_EQ(port->count(), 20);
    EXPECT_EQ(port->itemText(19).toStdString(), "20");
    EXPECT_EQ(port->currentText().toStdString(), "1");
    for (const char* name : {"cmbFirst", "cmbBlock", "cmbPort"})
        EXPECT_FALSE(Widget<QComboBox>(name)->isEditable()) << name;

    const QColor skyBlue(0xA6, 0xCA, 0xF0);
    for (const char* name : {"edID", "edRead"}) {
        auto* e = Widget<QLineEdit>(name);
        EXPECT_TRUE(e->isReadOnly()) << name;
        EXPECT_EQ(e->focusPolicy(), Qt::ClickFocus) << name << " is not a tab stop";
        EXPECT_EQ(e->palette().color(QPalette::Base), skyBlue) << name;
    }
    EXPECT_FALSE(Widget<QLineEdit>("edWrite")->isReadOnly());
    EXPECT_EQ(Widget<QListWidget>("lstState")->palette().color(QPalette::Base), skyBlue);
    EXPECT_EQ(Widget<QListWidget>("lstState")->count(), 0);
    EXPECT_EQ(Widget<QLabel>("lblPort")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST_F(WindowTest, TabOrderFollowsTheLayout) {
    Open();
    // gbCmd (0): Link, Read, Write, Exit, Card, port; gbCard (1): write field, combos; gbState (2).
    const char* expected[] = {"btnLink", "btnRead", "btnWrite", "btnExit",  "btnCard",
                              "cmbPort", "edWrite", "cmbFirst", "cmbBlock", "lstState"};
    // The next widget Tab moves to: the next in the focus chain that takes focus by Tab.
    auto next = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    for (size_t i = 0; i + 1 < std::size(expected); ++i)
        EXPECT_EQ(next(Widget<QWidget>(expected[i]))->objectName().toStdString(), expected[i + 1])
            << "after " << expected[i];
}

// The field holds what Windows' ANSI edit would: Windows-1252 bytes, letters in upper case
// where the code page has the capital, SUB (0x1A) for a character it can't carry at all.
TEST_F(WindowTest, TheWriteFieldForcesUpperCaseInTheAnsiCodePage) {
    const struct {
        const char* typed;
        const char* shown;
        std::string text;
    } cases[] = {
        {"ab12cd", "AB12CD", "AB12CD"},
        {"café", "CAFÉ", "CAF\xC9"},
        {"ÿ€œšž", "Ÿ€ŒŠŽ", "\x9F\x80\x8C\x8A\x8E"},
        // No capital in the code page (µ, ß): as typed, never one that can't be sent.
        {"µß", "µß", "\xB5\xDF"},
        {"ā1", "Ā1",
         "\x1A"
         "1"},
        {"𝄞", "𝄞", "\x1A"}, // beyond 16 bits: one character, one SUB
    };
    TfrmMain& form = Open();
    auto* edit = Widget<QLineEdit>("edWrite");
    for (const auto& c : cases) {
        edit->clear();
        form.edWrite->TextEditedByUser("");
        Type(edit, c.typed);
        EXPECT_EQ(edit->text().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(form.edWrite->Text(), c.text) << c.typed;
    }
    // Set by the program, the text is shown from the same code page.
    form.edWrite->SetText("\xE9t\xE9 \x80");
    EXPECT_EQ(edit->text().toStdString(), "ÉTÉ €");
    EXPECT_EQ(form.edWrite->Text(), "\xC9T\xC9 \x80");
}

TEST_F(WindowTest, ButtonsGreyOutUnderTheBusyCursor) {
    TfrmMain& form = Open();
    struct Seen {
        std::string button;
        bool enabled;
        bool busy;
    };
    std::vector<Seen> seen;
    struct Watch : QObject {
        std::vector<Seen>* seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::EnabledChange) {
                const QCursor* c = QApplication::overrideCursor();
                seen->push_back({o->objectName().toStdString(),
                                 static_cast<QWidget*>(o)->isEnabled(),
                                 c && c->shape() == Qt::WaitCursor});
            }
            return false;
        }
    } watch;
    watch.seen = &seen;
    const char* order[] = {"btnLink", "btnExit", "btnCard", "btnRead", "btnWrite"};
    for (const char* b : order)
        Widget<QPushButton>(b)->installEventFilter(&watch);

    form.SetButtonsEnabled(true); // Card, Read, Write come on; the cursor goes after them
    form.SetButtonsEnabled(false);
    std::vector<Seen> off(seen.end() - 5, seen.end());
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(off[i].button, order[i]);
        EXPECT_FALSE(off[i].enabled);
        EXPECT_TRUE(off[i].busy) << "the busy cursor shows before " << order[i] << " goes grey";
    }
    seen.clear();
    form.SetButtonsEnabled(true);
    ASSERT_EQ(seen.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].button, order[i]);
        EXPECT_TRUE(seen[i].busy) << "the busy cursor stays until after " << order[i];
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowTest, ExitBeforeAnyLinkClosesQuietly) {
    Open();
    Click("btnExit");
    EXPECT_TRUE(vcl::Application->Terminated());
    EXPECT_FALSE(Widget<QWidget>("gbCard")->window()->isVisible());
    EXPECT_EQ(ReaderLink::CurrentPortState(), ReaderLink::PortState::None);
    EXPECT_TRUE(tones.tones.empty());
}

// A focused button is clicked by Space and by Enter, as on Windows.
TEST_F(WindowTest, AFocusedButtonIsClickedBySpaceAndEnter) {
    TfrmMain& form = Open();
    auto* link = Widget<QPushButton>("btnLink");
    link->setFocus();
    const int linesBefore = form.lstState->Items().Count();
    QTest::keyClick(link, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_GT(form.lstState->Items().Count(), linesBefore) << "Space clicked Link";
    auto* exit = Widget<QPushButton>("btnExit");
    exit->setFocus();
    QTest::keyClick(exit, Qt::Key_Return);
    EXPECT_TRUE(vcl::Application->Terminated()) << "Enter clicked Exit";
}

TEST_F(WindowTest, TheCloseBoxClosesLikeExit) {
    Open();
    Widget<QWidget>("gbCard")->window()->close();
    EXPECT_TRUE(vcl::Application->Terminated());
}

TEST_F(WindowTest, TheRememberedPortIsSelectedAtStart) {
    struct Case {
        const char* value; // registry line, or null for no file
        const char* selected;
    } cases[] = {
        {nullptr, "1"},
        {"\"ScanCommNo\"=dword:00000005", "5"},
        {"\"ScanCommNo\"=dword:00000014", "20"},
        {"\"ScanCommNo\"=dword:00000015", ""}, // 21: nothing selected
        {"\"ScanCommNo\"=dword:00000000", ""},
        {"\"ScanCommNo\"=dword:80000000", ""}, // the lowest integer: no overflow below it
        {"\"ScanCommNo\"=dword:ffffffff", ""},
        {"\"ScanCommNo\"=\"5\"", "1"}, // a string is not an integer
        {"\"Other\"=dword:00000003", "1"},
    };
    for (const Case& c : cases) {
        std::remove(RegistryPath().c_str());
        if (c.value) WriteRegistry(c.value);
        Open();
        EXPECT_EQ(Widget<QComboBox>("cmbPort")->currentText().toStdString(), c.selected)
            << (c.value ? c.value : "no registry");
        vcl::Application->FreeForms();
    }
}

// The window shows with the remembered port selected before the system's devices are looked
// through: where the port leads is in the tooltip once the window has been painted. A window
// freed before then leaves nothing to run.
TEST_F(WindowTest, ThePortsTooltipIsMadeOnceTheWindowIsPainted) {
    WriteRegistry("\"ScanCommNo\"=dword:00000005");
    std::vector<std::string> steps;
    vcl::OnStartStep([&steps](const char* step) { steps.emplace_back(step); });
    vcl::Application->CreateForm(frmMain);
    frmMain->Show();
    EXPECT_EQ(Widget<QComboBox>("cmbPort")->currentText().toStdString(), "5");
    EXPECT_EQ(frmMain->cmbPort->Hint(), "") << "not before the window is painted";
    for (int pass = 0; pass < 10 && frmMain->cmbPort->Hint().empty(); ++pass)
        QApplication::processEvents();
    vcl::OnStartStep(nullptr);
    EXPECT_EQ(frmMain->cmbPort->Hint().rfind("COM5", 0), 0u) << frmMain->cmbPort->Hint();
    EXPECT_NE(Widget<QComboBox>("cmbPort")->toolTip().toStdString().find("COM5"),
              std::string::npos);
    const auto at = [&steps](const char* step) {
        return std::find(steps.begin(), steps.end(), step) - steps.begin();
    };
    ASSERT_LT(at("first paint"), static_cast<long>(steps.size()));
    EXPECT_LT(at("first paint"), at("port's tooltip made"));

    vcl::Application->FreeForms();
    vcl::Application->CreateForm(frmMain);
    vcl::Application->FreeForms();
    frmMain = nullptr;
    QApplication::processEvents(); // the freed window's call, had it been kept, would run here
    Open();
    EXPECT_EQ(frmMain->cmbPort->Hint().rfind("COM5", 0), 0u) << frmMain->cmbPort->Hint();
}

// A registry file that can't be read (a folder in its place, a file this user may not read) is
// said once, and neither read nor written: the window starts on port 1 and leaves it as it is.
TEST_F(WindowTest, AnUnreadableRegistryIsSaidOnceAndLeftAlone) {
    std::vector<std::pair<std::string, std::string>> told;
    vcl::OnRegistryProblem([&told](const std::string& where, const std::string& problem) {
        told.push_back({where, problem});
    });
    std::remove(RegistryPath().c_str());
    std::system(("mkdir -p '" + RegistryPath() + "'").c_str());
    Open();
    EXPECT_EQ(Widget<QComboBox>("cmbPort")->currentText().toStdString(), "1");
    frmMain->SavePortSetting();
    vcl::Application->FreeForms();
    Open();
    ASSERT_EQ(told.size(), 1u) << "once, however often it is tried";
    EXPECT_EQ(told[0].first, RegistryPath());
    EXPECT_EQ(told[0].second, "not a file");
    struct stat st {};
    EXPECT_EQ(stat(RegistryPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "left as it was";
    vcl::OnRegistryProblem(nullptr);
    std::system(("rmdir '" + RegistryPath() + "'").c_str());
}

// A line wider than the log (a read of 16 blocks) scrolls sideways instead of losing its
// middle, so its "..... OK" can always be seen.
TEST_F(WindowTest, ALongLogLineScrollsSideways) {
    Open();
    auto* log = Widget<QListWidget>("lstState");
    EXPECT_EQ(log->textElideMode(), Qt::ElideNone);
    frmMain->lstState->Items().Add("Read Block Data = [ " + std::string(128, '5') + " ] ..... OK");
    QApplication::processEvents();
    EXPECT_GT(log->horizontalScrollBar()->maximum(), 0);
    frmMain->lstState->Items().Clear();
    frmMain->lstState->Items().Add("Error!");
    QApplication::processEvents();
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0) << "a short line needs no scrolling";
}

TEST_F(WindowTest, TheWindowHasTheProgramsIcon) {
    Open();
    const QIcon icon = Widget<QWidget>("gbCard")->window()->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.availableSizes().isEmpty());
}

// The log's lines can be copied: the selected ones (Ctrl+C, or "Copy" in its context menu), or
// all of them ("Copy all").
TEST_F(WindowTest, TheLogCanBeCopied) {
    Open();
    auto* log = Widget<QListWidget>("lstState");
    for (const char* line : {"Link Device COM Port = [ 3 ]", "Error!", "third"})
        frmMain->lstState->Items().Add(line);
    QApplication::processEvents();
    log->item(0)->setSelected(true);
    log->item(1)->setSelected(true);
    QAction* copy = nullptr;
    QAction* copyAll = nullptr;
    for (QAction* a : log->actions()) {
        if (a->text() == "Copy") copy = a;
        if (a->text() == "Copy all") copyAll = a;
    }
    ASSERT_TRUE(copy && copyAll);
    EXPECT_EQ(log->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Link Device COM Port = [ 3 ]\nError!");
    copyAll->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Link Device COM Port = [ 3 ]\nError!\nthird");
    log->setFocus();
    log->item(2)->setSelected(true);
    log->item(0)->setSelected(false);
    log->item(1)->setSelected(false);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "third");
}

} // namespace
