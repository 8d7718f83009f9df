#include "app/life/ErrorReport.h"

#include "platform/messages/PostedMessages.h"
#include "platform/sysutils/StrToInt.h"

#include "app/life/ProgramLog.h"

#include <QCoreApplication>
#include <QApplication>
#include <QMessageBox>

#include <cstdio>

TErrorReport::~TErrorReport()
{
    if (repeats_ > 0)
        SayOnStderr(QCoreApplication::translate("TErrorReport", "(the last message came %1 more times)").arg(repeats_));
}

void TErrorReport::PrintOnce(const std::string& text)
{
    // A keyboard pouring notes into a closed output repeats one message many times a second.
    if (text == lastPrinted_) {
        ++repeats_;
        return;
    }
    if (repeats_ > 0)
        SayOnStderr(QCoreApplication::translate("TErrorReport", "(the last message came %1 more times)").arg(repeats_));
    repeats_ = 0;
    lastPrinted_ = text;
    // File and device names come from outside: their control characters must not reach the terminal.
    SayOnStderr(std::string_view(text));
}

void TErrorReport::Error(const std::string& text)
{
    if (!boxes_) {
        PrintOnce(text);
        return;
    }
    if (boxOpen_) {
        ++errorsWhileBoxOpen_;
        return;
    }
    boxOpen_ = true;
    errorsWhileBoxOpen_ = 0;
    // A note being handled when the error came must not wait for the box to close.
    PostedMessageHandlerWaits();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_), QString::fromStdString(text), QMessageBox::Ok,
                    Over());
    box.exec();
    boxOpen_ = false;
    MoreCame(errorsWhileBoxOpen_);
}

QWidget* TErrorReport::Over() const
{
    // Over the window the user is in (the touch window whose file failed, say), else the owner.
    QWidget* active = QApplication::activeWindow();
    return active ? active : owner_;
}

void TErrorReport::MoreCame(std::size_t count)
{
    if (count > 0)
        SayOnStderr(QCoreApplication::translate("TErrorReport", "%1 more errors came while the message was shown").arg(count));
}

void TErrorReport::Notice(const std::string& text)
{
    if (!boxes_) {
        PrintOnce(text);
        return;
    }
    PostedMessageHandlerWaits();
    QMessageBox box(QMessageBox::Information, QString::fromStdString(title_), QString::fromStdString(text),
                    QMessageBox::Ok, Over());
    box.exec();
}
