// A fresh main window per test, with a private configuration home (registry file, port map)
// and the tones recorded instead of sounded.
#pragma once

#include "link/ReaderLink.h"
#include "platform/Tone.h"
#include "support/TempConfigHome.h"
#include "ui/Main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

struct ToneRecorder final : platform::ToneOutput {
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override {
        tones.push_back({frequencyHz, durationMs});
    }
    std::vector<std::pair<uint32_t, uint32_t>> tones;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(home_.empty());
        platform::UseToneOutput(&tones);
    }
    void TearDown() override {
        vcl::Application->FreeForms();
        frmMain = nullptr;
        ReaderLink::ClosePort();
        platform::UseToneOutput(nullptr);
    }

    // Creates the window as the program does and shows it.
    TfrmMain& Open() {
        vcl::Application->CreateForm(frmMain);
        frmMain->Show();
        QApplication::processEvents();
        // What the first paint let run: the port list's tooltip.
        QApplication::processEvents();
        return *frmMain;
    }

    void WriteRegistry(const std::string& valueLine) {
        std::system(("mkdir -p " + home_ + "/kamplo-ic-test").c_str());
        std::ofstream(RegistryPath())
            << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\LOBEN\\KAMPLO_Test]\n"
            << valueLine << "\n";
    }
    std::string RegistryPath() const { return home_ + "/kamplo-ic-test/registry.reg"; }
    std::string ReadRegistry() const {
        std::ifstream in(RegistryPath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Types `text` (UTF-8) into a widget a character at a time, as a keyboard with every
    // character on it would: one key event per character, its text a character beyond 16 bits
    // whole (QTest's key clicks know ASCII only).
    static void Type(QWidget* widget, const std::string& text) {
        const QString typed = QString::fromStdString(text);
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const qsizetype n = typed[i].isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
            const QString one = typed.mid(i, n);
            i += n - 1;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
            QApplication::sendEvent(widget, &release);
        }
    }

    template <typename W> W* Widget(const char* name) const {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (W* w = top->findChild<W*>(name)) return w;
        return nullptr;
    }
    // What the user sees in the status log.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        QListWidget* list = Widget<QListWidget>("lstState");
        for (int i = 0; list && i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
    void ChoosePort(int port) { Widget<QComboBox>("cmbPort")->setCurrentIndex(port - 1); }
    void Click(const char* button) { Widget<QPushButton>(button)->click(); }
    bool Enabled(const char* button) { return Widget<QPushButton>(button)->isEnabled(); }
    std::string FieldText(const char* edit) {
        return Widget<QLineEdit>(edit)->text().toStdString();
    }

    TempConfigHome config_;
    const std::string home_ = config_.Path();
    ToneRecorder tones;
};

} // namespace testing_support
