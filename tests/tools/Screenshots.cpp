// Starts the program's windows as tapbox does and saves a picture of each, for docs/.
// Run under a display (scripts/screenshots.sh uses Xvfb). Usage: keyshaper_screenshots <folder>
#include "DarkPalette.h"
#include "app/windows/AboutBox.h"
#include "app/life/Application.h"
#include "app/windows/Forms.h"
#include "app/windows/MainForm.h"
#include "app/windows/TouchWindow.h"
#include "app/windows/VelocityEditor.h"
#include "velocity/VelocityMap.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstdio>

namespace {

void Save(QWidget* window, const QString& file)
{
    window->show();
    window->raise();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    if (!window->grab().save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// A dark theme as desktops set it: Fusion with a dark palette.
void UseDarkTheme()
{
    QApplication::setStyle("Fusion");
    QApplication::setPalette(DarkPalette());
}

// The editor with its touch window beside it, as one picture.
void SaveEditorWithTouch(const QString& file)
{
    Form2->show();
    Form2->OpenTouchWindow();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QPixmap editor = Form2->grab(), touch = Form2->Touch->grab();
    QPixmap both(editor.width() + 8 + touch.width(), std::max(editor.height(), touch.height()));
    both.fill(Form2->palette().color(QPalette::Window));
    QPainter painter(&both);
    painter.drawPixmap(0, 0, editor);
    painter.drawPixmap(editor.width() + 8, 0, touch);
    painter.end();
    if (!both.save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// A phrase as a player with a light touch plays it: most notes between 30 and 80.
void PlayAPhrase()
{
    std::mt19937 random(7);
    std::normal_distribution<double> touch(55, 12);
    for (int i = 0; i < 300; ++i) {
        const auto in = static_cast<std::uint8_t>(std::clamp<long>(std::lround(touch(random)), 1, 127));
        Form1->Played.Record(in, static_cast<std::uint8_t>(std::clamp<int>(Vel[in], 0, 127)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    KeyshaperQtApplication qtApplication(argc, argv);
    // The pictures of a Japanese session carry "-ja" in their names.
    const QString folder = argc > 1 ? argv[1] : "docs";
    const QString language = ProgramLocale().language() == QLocale::Japanese ? "-ja" : "";
    TApplication application;
    application.Title = "Keyshaper";
    application.SetMessageBoxes(false);
    CreateKeyshaperForms(application);

    // A drawn curve: an S that tames the loudest notes and lifts the softest.
    for (int x = 0; x < 128; ++x)
        Vel[static_cast<std::size_t>(x)] = static_cast<std::int16_t>(std::lround(63.5 + 63.5 * std::tanh((x - 64) / 30.0) / std::tanh(64 / 30.0)));
    Form2->Edit1->setText(TForm2::tr("In:%1 > Out:%2").arg(64).arg(64));
    const QString lightStyle = QApplication::style()->name();
    const QPalette lightPalette = QApplication::palette();
    for (const QString theme : {"", "-dark"}) {
        if (!theme.isEmpty())
            UseDarkTheme();
        Save(Form1, folder + "/main-window" + language + theme + ".png");
        Save(Form2, folder + "/velocity-editor" + language + theme + ".png");
        Form2->hide();
        Save(AboutBox, folder + "/about-box" + language + theme + ".png");
        AboutBox->hide();
    }
    // Back to the light theme: a phrase played through the S curve, then the fit to it.
    QApplication::setStyle(QStyleFactory::create(lightStyle));
    QApplication::setPalette(lightPalette);
    PlayAPhrase();
    vel_back = Vel;
    SaveEditorWithTouch(folder + "/touch-played" + language + ".png");
    Form2->Touch->FitButton->click();
    Form2->Touch->Refresh();
    SaveEditorWithTouch(folder + "/touch-fitted" + language + ".png");
    return 0;
}
