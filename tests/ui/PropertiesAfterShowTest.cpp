// A property changed after the form is shown reaches the native control, on every widget set:
// the control's setter stores the value and passes it to its widget, which changes the native
// control then and there (nothing is read back from the fields later).
#include "support/NativeLook.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace native = testing_support::native;
using namespace vcl;

namespace {

// A shown form with one control of each kind.
class ShownForm {
public:
    // The controls get their starting state before Show, so what a test does later is a change to
    // a window already shown. The cases lean on these values: a label first given a width of 40, a
    // button of 75 by 25 at 220, 40, and a combo box that can't be typed into.
    ShownForm() {
        form.SetName("frmProbe");
        form.SetCaption("Probe");
        form.SetBounds(0, 0, 400, 300);
        edit = Add<TEdit>("edProbe", 8, 8, 120, 21);
        combo = Add<TComboBox>("cmbProbe", 8, 40, 120, 21);
        combo->Items().Assign({"COM1", "COM2", "COM3"});
        // Indexes count from 0, so this selects "COM2"; the items go in first so that the index
        // has an entry to point at.
        combo->SetItemIndex(1);
        combo->SetStyle(TComboBoxStyle::csDropDownList);
        list = Add<TListBox>("lstProbe", 8, 72, 200, 100);
        list->Items().Assign({"one", "two"});
        label = Add<TLabel>("lblProbe", 220, 8, 40, 13);
        label->SetCaption("ID:");
        button = Add<TButton>("btnProbe", 220, 40, 75, 25);
        button->SetCaption("Link");
        form.Show();
        // Runs the events that showing the form has queued, so a test starts from a settled
        // window.
        Application->ProcessMessages();
    }

    TForm form;
    TEdit* edit = nullptr;
    TComboBox* combo = nullptr;
    TListBox* list = nullptr;
    TLabel* label = nullptr;
    TButton* button = nullptr;

private:
    // Makes a control, places it on the form and hands its ownership to the form. The plain
    // pointer is taken before the move, which leaves the unique_ptr empty; the pointers kept in
    // the fixture own nothing and must not be used once the form is gone.
    template <typename T> T* Add(const char* name, int left, int top, int width, int height) {
        auto control = std::make_unique<T>();
        T* c = control.get();
        c->SetName(name);
        c->SetBounds(left, top, width, height);
        c->SetParent(&form);
        form.AddComponent(std::move(control));
        return c;
    }
};

// Each row pairs a change with a check, and the check asks the native side through the native
// helpers instead of the control's own getters. A getter would return the stored value even if the
// widget had never been told.
TEST(PropertiesAfterShow, EveryChangeReachesTheNativeControl) {
    struct Case {
        const char* property;
        std::function<void(ShownForm&)> change;
        std::function<void(ShownForm&)> check;
    };
    const Case cases[] = {
        {"Caption", [](ShownForm& f) { f.button->SetCaption("Card"); },
         [](ShownForm& f) { EXPECT_EQ(native::Text(*f.button), "Card"); }},
        {"Enabled", [](ShownForm& f) { f.button->SetEnabled(false); },
         [](ShownForm& f) { EXPECT_FALSE(native::Enabled(*f.button)); }},
        {"CharCase",
         [](ShownForm& f) {
             // The text is set before the case, so the check covers conversion of text already
             // held as well as of text typed later.
             f.edit->SetText("ab");
             f.edit->SetCharCase(TEditCharCase::ecUpperCase);
         },
         [](ShownForm& f) {
             EXPECT_EQ(native::Text(*f.edit), "AB") << "what it held turns to the case";
             EXPECT_EQ(native::TypeInto(*f.edit, "cd"), "ABCD") << "and what is typed";
             // Going back to normal leaves the converted text alone: "ABCD" stays and "ef" is
             // added as typed.
             f.edit->SetCharCase(TEditCharCase::ecNormal);
             EXPECT_EQ(native::TypeInto(*f.edit, "ef"), "ABCDef") << "back to normal";
         }},
        {"Style",
         [](ShownForm& f) {
             // Proves the starting point, or the later check could pass without any change. A
             // failed ASSERT leaves this lambda, not the test, so the check still runs.
             ASSERT_FALSE(native::Editable(*f.combo));
             f.combo->SetStyle(TComboBoxStyle::csDropDown);
         },
         [](ShownForm& f) {
             EXPECT_TRUE(native::Editable(*f.combo));
             EXPECT_EQ(native::Count(*f.combo), 3) << "the items stay";
             // Item 2 is the third, "COM3". Selecting it through the control shows that the
             // control still drives the native box after the style change.
             f.combo->SetItemIndex(2);
             EXPECT_EQ(native::Text(*f.combo), "COM3") << "and it still answers its control";
         }},
        {"ItemHeight of a combo box", [](ShownForm& f) { f.combo->SetItemHeight(21); },
         [](ShownForm& f) { EXPECT_EQ(native::ItemHeight(*f.combo), 21); }},
        {"ItemHeight of a list box", [](ShownForm& f) { f.list->SetItemHeight(19); },
         [](ShownForm& f) { EXPECT_EQ(native::ItemHeight(*f.list), 19); }},
        {"AutoSize",
         [](ShownForm& f) {
             // Auto-sizing has to go off before the caption changes, otherwise the label would
             // widen to the new text.
             f.label->SetAutoSize(false);
             f.label->SetCaption("Read Block Data and more");
         },
         [](ShownForm& f) {
             // Below the 40 given in SetBounds, because the label had already shrunk to "ID:"
             // while auto-sizing was on.
             EXPECT_LT(native::Width(*f.label), 40) << "not auto-sized: as wide as \"ID:\" was";
             f.label->SetAutoSize(true);
             EXPECT_GT(native::Width(*f.label), 100) << "auto-sized: as wide as its caption";
         }},
        {"Font",
         [](ShownForm& f) {
             TFont font = f.form.Font();
             // The height is set as a negative number, while the native helper reports its size
             // without the sign: -20 is checked as 20.
             font.Height = -20;
             f.form.SetFont(font);
         },
         [](ShownForm& f) {
             EXPECT_EQ(native::FontHeight(*f.button), 20) << "the controls take the form's font";
             EXPECT_GT(native::Width(*f.label), 20) << "an auto-sized label fits it";
         }},
        {"Cursor",
         [](ShownForm& f) {
             ASSERT_TRUE(native::ShowsCursor(*f.button, crArrow));
             f.button->SetCursor(crHourGlass);
         },
         [](ShownForm& f) {
             EXPECT_TRUE(native::ShowsCursor(*f.button, crHourGlass));
             // The default cursor stands for the control's own, which for this button is the arrow
             // asserted before the change.
             f.button->SetCursor(crDefault);
             EXPECT_TRUE(native::ShowsCursor(*f.button, crArrow)) << "its own again";
         }},
        {"Position", [](ShownForm& f) { f.form.SetPosition(TPosition::poScreenCenter); },
         [](ShownForm& f) {
             const native::Rect at = native::Place(f.form), area = native::ScreenArea();
             // Distance between the two horizontal centres. A form 400 wide at 200 on an area 800
             // wide from 0 gives 200 + 200 - (0 + 400) = 0; up to 16 either way is accepted.
             const int offCentre = at.left + at.width / 2 - (area.left + area.width / 2);
             EXPECT_LE(std::abs(offCentre), 16) << "left " << at.left << " of " << area.width;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        // A new form for each row keeps one property's change from reaching the next row's check.
        ShownForm f;
        c.change(f);
        Application->ProcessMessages();
        c.check(f);
    }
}

// The font a form is described with is the one its controls are made in, on every build.
TEST(PropertiesAfterShow, ControlsAreMadeInTheFormsFont) {
    ShownForm f;
    // The fixture sets no font, so 11 is the size a form starts with.
    EXPECT_EQ(native::FontHeight(*f.button), 11);
    EXPECT_EQ(native::ItemHeight(*f.combo), 13) << "the combo box's designed item height";
}

// A form moved to a monitor of another density scales its controls, font and item heights to
// it, each edge as the class library rounds it, and takes the place the system suggests; moved
// back, it is as designed again.
TEST(PropertiesAfterShow, AFormFollowsItsMonitorsDensity) {
    ShownForm f;
    const native::Rect suggested{40, 30, 600, 450};
    // The rows run in order on one form, and the second starts from the scaled result of the
    // first. At 144 the factor is 1.5: left 220 gives 330, width 75 gives 112.5, so 113, and
    // height 25 gives 37.5, so 38. Back at 96, 113 gives 75.33, so 75.
    struct Step {
        int ppi;
        native::Rect button;
        // The expected item heights are worked out while the table is built, before any density
        // change, so both rows start from the designed height.
        int font, itemHeight;
    } steps[] = {
        {144, {330, 60, 113, 38}, 17, ScaledBy(f.list->ItemHeight(), 144, 96)},
        {96, {220, 40, 75, 25}, 11, f.list->ItemHeight()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ppi);
        // True when the change went in through the native window; otherwise the form's handler is
        // called directly with the same numbers. The variable may share the alias's name because a
        // name before :: is looked up among namespaces and types, not variables.
        const bool native = native::SendDensityChange(f.form, s.ppi, suggested);
        if (!native)
            f.form.MonitorDensityChanged(s.ppi, suggested.left, suggested.top, suggested.width,
                                         suggested.height);
        Application->ProcessMessages();
        const native::Rect b = native::Bounds(*f.button);
        EXPECT_EQ(b.left, s.button.left);
        EXPECT_EQ(b.top, s.button.top);
        EXPECT_EQ(b.width, s.button.width);
        EXPECT_EQ(b.height, s.button.height);
        EXPECT_EQ(native::FontHeight(*f.button), s.font);
        EXPECT_EQ(native::ItemHeight(*f.list), s.itemHeight);
        EXPECT_EQ(f.form.PixelsPerInch(), s.ppi);
        // The window's place is compared just for the native route.
        if (native) {
            const native::Rect at = native::Place(f.form);
            EXPECT_EQ(at.left, suggested.left);
            EXPECT_EQ(at.width, suggested.width);
        }
    }
}

// Designed at one density, shown at another: the rule by which every edge and the font scale.
TEST(PropertiesAfterShow, ScalingRoundsHalvesAwayFromZero) {
    // The arguments are the value, the new density and the old one.
    EXPECT_EQ(ScaledBy(75, 144, 96), 113);  // 112.5
    // A negative font height rounds to the same size as a positive one, which gives the 17
    // expected at 144 above.
    EXPECT_EQ(ScaledBy(-11, 144, 96), -17); // -16.5
    EXPECT_EQ(ScaledBy(-11, 120, 96), -14); // -13.75
    EXPECT_EQ(ScaledBy(13, 120, 96), 16);   // 16.25
    // Undoes the first line: 75 becomes 113 and comes back as 75, so the rounding doesn't build up
    // on this round trip.
    EXPECT_EQ(ScaledBy(113, 96, 144), 75);  // 75.33
    EXPECT_EQ(ScaledBy(0, 144, 96), 0);
}

} // namespace
