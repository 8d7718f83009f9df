// Nothing leaves the screen: every window and menu, with long words in the strip and a long
// folder in the Curves menu, in each language and theme. ctest runs these cases on a 1600 x 1200
// screen twice, at scale 1 and at scale 2 (Qt's offscreen screen, set before Qt starts).
#include "DarkPalette.h"
#include "ProgramFixture.h"
#include "ScopedLanguage.h"
#include "ScopedVariable.h"
#include "app/life/DataFolder.h"
#include "app/life/Translations.h"
#include "app/widgets/Contrast.h"
#include "app/windows/AboutBox.h"
#include "app/windows/TouchWindow.h"

#include <QMenu>
#include <QScreen>

#include <cstdio>
#include <optional>

namespace {

// Runs one walk through the program's windows and menus once per look, a look being a locale plus
// a light or dark palette. SetUp puts the look in place before the base fixture prepares the
// program's state, and the test then starts the program, shows each window in turn and compares
// its frame with the screen's available area. TearDown ends the program before it takes the look
// away again.
struct Look {
    const char* name;
    const char* locale;
    bool dark;
};

class ScreenFit : public ProgramTest, public testing::WithParamInterface<Look> {
protected:
    void SetUp() override
    {
        // The locale comes first because the translations are built from ProgramLocale().
        language_.emplace(GetParam().locale);
        translations_.emplace(ProgramLocale());
        ASSERT_TRUE(translations_->Complete());
        // The palette belongs to the whole application, so it is kept here and put back in
        // TearDown for the next case.
        before_ = QApplication::palette();
        if (GetParam().dark)
            QApplication::setPalette(DarkPalette());
        ProgramTest::SetUp();
    }
    void TearDown() override
    {
        // The base destroys the application first, while its translations and palette are still in
        // place; the rest is undone in reverse order of SetUp.
        ProgramTest::TearDown();
        QApplication::setPalette(before_);
        translations_.reset();
        language_.reset();
    }

    static QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Measures the frame, title bar and borders included, and not just the client area. A failure
    // is recorded without stopping the test, so later windows are still measured.
    static void ExpectOnScreen(const QWidget* shown, const char* what)
    {
        EXPECT_TRUE(Screen().contains(shown->frameGeometry()))
            << what << " at " << shown->frameGeometry().x() << "," << shown->frameGeometry().y() << " "
            << shown->frameGeometry().width() << "x" << shown->frameGeometry().height() << " on a screen of "
            << Screen().width() << "x" << Screen().height();
    }

private:
    std::optional<ScopedLanguage> language_;
    std::optional<TTranslations> translations_;
    QPalette before_;
};

TEST_P(ScreenFit, NothingLeavesTheScreen)
{
    // The user's curve folder under a long path, as the Curves menu names it.
    const std::string longHome = folder.path().string() + "/" + std::string(40, 'd') + "/" + std::string(40, 'e');
    std::filesystem::create_directories(longHome);
    const ScopedVariable data("XDG_DATA_HOME", longHome);
    StartWired();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    ExpectOnScreen(Form1, "the main window");
    // The designed panel's face follows a dark theme, its labels readable on it.
    const QPalette face = Form1->pnlColumnHeading->palette();
    EXPECT_EQ(face.color(QPalette::Window).lightness() < 128, GetParam().dark) << "the panel in the theme's lightness";
    EXPECT_GE(ContrastRatio(face.color(QPalette::WindowText), face.color(QPalette::Window)), 4.5);
    std::printf("[ SCREEN   ] %d x %d at scale %g; the main window %d x %d\n", Screen().width(), Screen().height(),
                QGuiApplication::primaryScreen()->devicePixelRatio(), Form1->frameGeometry().width(),
                Form1->frameGeometry().height());
    const int width = Form1->frameGeometry().width();

    const std::string longName = folder.write(std::string(150, 'l') + ".vel", TempFolder::read(velfile));
    AnsweredLoad().AnswerWith([&] { return std::optional(longName); });
    Form1->Load->trigger();
    Form1->BindCurve->trigger();  // tells the whole path in the strip
    Form1->Panic->trigger();
    Process();
    EXPECT_EQ(Form1->frameGeometry().width(), width) << "long words in the strip widened the window";
    ExpectOnScreen(Form1, "the main window after long words in the strip");

    std::filesystem::create_directories(UserCurveFolder());
    for (QMenu* menu : {Form1->File1, Form1->Curves}) {
        menu->popup(Form1->geometry().topRight());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        ExpectOnScreen(menu, menu->objectName().toStdString().c_str());
        menu->hide();
    }

    Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2));
    ExpectOnScreen(Form2, "the editor");
    Form2->OpenTouchWindow();
    ASSERT_NE(Form2->Touch, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2->Touch));
    ExpectOnScreen(Form2->Touch, "the touch window");
    // Whole under a window manager's title bar too, which the offscreen screen has none of.
    EXPECT_LE(Form2->Touch->frameGeometry().height() + 48, Screen().height()) << "the touch window's height";
    const QRect strip(Form1->StatusStrip->mapToGlobal(QPoint(0, 0)), Form1->StatusStrip->size());
    EXPECT_FALSE(Form2->frameGeometry().intersects(strip)) << "the editor keeps off the main window's strip and Panic";
    // Opened again, each where it was left.
    const QPoint editorAt = Form2->pos(), touchAt = Form2->Touch->pos();
    Form2->Touch->hide();
    Form2->hide();
    Form2->show();
    Form2->OpenTouchWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2->Touch));
    // Within the pixel a scale of 2 may round a frame by.
    EXPECT_LE((Form2->pos() - editorAt).manhattanLength(), 1);
    EXPECT_LE((Form2->Touch->pos() - touchAt).manhattanLength(), 1);
    Form2->Touch->hide();
    Form2->hide();

    AboutBox->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(AboutBox));
    ExpectOnScreen(AboutBox, "the About box");
    EXPECT_TRUE(AboutBox->Version->text().endsWith(" 0.2")) << AboutBox->Version->text().toStdString();
    AboutBox->hide();
}

// The last argument names each case after its look, as in
// Looks/ScreenFit.NothingLeavesTheScreen/JapaneseDark, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Looks, ScreenFit,
                         testing::Values(Look{"EnglishLight", "en_US.UTF-8", false}, Look{"EnglishDark", "en_US.UTF-8", true},
                                         Look{"JapaneseLight", "ja_JP.UTF-8", false}, Look{"JapaneseDark", "ja_JP.UTF-8", true}),
                         [](const auto& look) { return std::string(look.param.name); });

} // namespace
