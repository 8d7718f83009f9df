/*
 * Builds the version dialog once, entirely in the constructor, with fixed pixel positions on a
 * window that can't be resized. The frame holds the labels and the picture, while the button
 * belongs to the dialog itself. The name of the MIDI system and the reason for it are fetched on
 * the MIDI thread before the notice that shows them is made.
 */
#include "app/windows/AboutBox.h"

#include "app/widgets/FittedLabel.h"

#include "app/widgets/Controls.h"
#include "app/widgets/Fonts.h"
#include "app/widgets/ProgramPicture.h"
#include "app/life/Application.h"
#include "platform/midi/MidiApi.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

// Null until CreateKeyshaperForms hands it to CreateForm; the main window's Version item runs
// exec() on it.
TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox()
{
    setObjectName("AboutBox");
    setWindowTitle(tr("Version information"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(SystemFont());
    setFixedSize(ClientSize);
    // Text and background set together, so that a dark theme does not write white on white.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);
    // Needs the fixed size set above, since rect() supplies the half-size: on a 1920x1080 screen
    // at the origin, (959, 539) less (140, 188) puts the corner at (819, 351). With no screen the
    // position is left alone.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Panel1 = Place(new QFrame(this), "Panel1", {6, 11, 267, 358});
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setAutoFillBackground(true);

    ProductName = Place(new QLabel("MIDI Keyshaper", Panel1), "ProductName", {6, 8, 168, 20});
    // A translation wider than the designed box ("バージョン 0.2") is drawn a size smaller, never cut.
    Version = Place(new TFittedLabel(tr("Version %1").arg(KS_VERSION), Panel1), "Version", {181, 10, 78, 20});
    std::string system, reason;
    // Both strings are filled by reference and read just below, so this call must have finished
    // before the notice is built.
    OnMidiThread([&] {
        system = MidiBackendName();
        reason = MidiBackendReason();
    });
    Notice = Place(new QLabel(tr("© Keyshaper team · %1").arg(QString::fromStdString(system)), Panel1), "Notice",
                   {60, 296, 191, 20});
    Notice->setToolTip(tr("Free software under the GNU General Public License, version 3 or later; it comes "
                          "with no warranty.") +
                       "\n" + QString::fromStdString(reason));
    ProgramIcon = Place(new QLabel(Panel1), "ProgramIcon", {32, 32, 205, 250});
    ProgramIcon->setPixmap(QPixmap::fromImage(AboutPicture()));

    // Placed in dialog coordinates over the lower part of Panel1; as the later sibling it is
    // stacked above the frame.
    OKButton = Place(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("OK"), this), "OKButton",
                     {144, 335, 118, 28});
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(Panel1, OKButton);
    OKButton->setFocus();
}
