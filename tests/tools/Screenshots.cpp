// Starts the program's windows as tapbox does and saves a picture of each, for docs/.
// Run under a display (scripts/screenshots.sh uses Xvfb). Usage: keyshaper_screenshots <folder>
#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/MainForm.h"
#include "app/VelocityEditor.h"
#include "velocity/VelocityMap.h"

#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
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
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(55, 55, 58));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::ToolTipBase, QColor(30, 30, 32));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(dark);
}

} // namespace

int main(int argc, char** argv)
{
    KeyshaperQtApplication qtApplication(argc, argv);
    const QString folder = argc > 1 ? argv[1] : "docs";
    TApplication application;
    application.Title = "Keyshaper";
    application.SetMessageBoxes(false);
    application.CreateForms();

    // A drawn curve: an S that tames the loudest notes and lifts the softest.
    for (int x = 0; x < 128; ++x)
        Vel[static_cast<std::size_t>(x)] = static_cast<std::int16_t>(std::lround(63.5 + 63.5 * std::tanh((x - 64) / 30.0) / std::tanh(64 / 30.0)));
    Form2->Edit1->setText("In:64 > Out:64");
    for (const QString theme : {"", "-dark"}) {
        if (!theme.isEmpty())
            UseDarkTheme();
        Save(Form1, folder + "/main-window" + theme + ".png");
        Save(Form2, folder + "/velocity-editor" + theme + ".png");
        Form2->hide();
        Save(AboutBox, folder + "/about-box" + theme + ".png");
        AboutBox->hide();
    }
    return 0;
}
