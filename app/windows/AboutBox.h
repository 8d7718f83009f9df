#pragma once
// The About box: product name, version, the notice and the picture.

#include <QCoreApplication>
#include <QDialog>

class QFrame;
class QLabel;
class TFittedLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(TAboutBox)

public:
    TAboutBox();

    static constexpr QSize ClientSize{281, 377};

    QFrame* Panel1 = nullptr;
    QPushButton* OKButton = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    TFittedLabel* Version = nullptr;
    QLabel* Notice = nullptr;
};

extern TAboutBox* AboutBox;
