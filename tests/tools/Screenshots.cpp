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

} // namespace

int main(int argc, char** argv)
{
    KeyshaperQtApplication qtApplication(argc, argv);
    const QString folder = argc > 1 ? argv[1] : "docs";
    TApplication application;
    application.Title = "Keyshaper";
    application.SetMessageBoxes(false);
    application.CreateForms();

    Save(Form1, folder + "/main-window.png");
    // A drawn curve: an S that tames the loudest notes and lifts the softest.
    for (int x = 0; x < 128; ++x)
        Vel[static_cast<std::size_t>(x)] = static_cast<std::int16_t>(std::lround(63.5 + 63.5 * std::tanh((x - 64) / 30.0) / std::tanh(64 / 30.0)));
    Form2->Edit1->setText("In:64 > Out:64");
    Save(Form2, folder + "/velocity-editor.png");
    Save(AboutBox, folder + "/about-box.png");
    return 0;
}
