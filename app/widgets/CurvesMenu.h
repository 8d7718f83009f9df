#pragma once
// File > Curves: the shipped curves, then the user's own, listed each time the menu opens (a
// curve saved a moment ago is there); picking one hands its file to the window to load.

#include <QCoreApplication>

#include <functional>
#include <string>

class QMenu;
class QWidget;

class TCurvesMenu {
    Q_DECLARE_TR_FUNCTIONS(TCurvesMenu)

public:
    using Load = std::function<void(const std::string& file)>;

    // Fills `menu` from the two folders as it is about to show.
    TCurvesMenu(QMenu* menu, std::string shippedFolder, std::string userFolder, Load load);

    // Lists the folders now, as the menu does when it opens.
    void List();

private:
    QMenu* menu_;
    std::string shippedFolder_;
    std::string userFolder_;
    Load load_;
};
