/*
 * Rebuilds a menu from the curve files in two folders on every opening; each item hands the file
 * it was made from to the load callback.
 */
#include "app/widgets/CurvesMenu.h"

#include "app/life/DataFolder.h"

#include <QFileInfo>
#include <QMenu>

TCurvesMenu::TCurvesMenu(QMenu* menu, std::string shippedFolder, std::string userFolder, Load load)
    : menu_(menu), shippedFolder_(std::move(shippedFolder)), userFolder_(std::move(userFolder)), load_(std::move(load))
{
    // The menu is the connection's context, so the connection ends with the menu and not with this
    // object, which must live as long as the menu can open.
    QObject::connect(menu_, &QMenu::aboutToShow, menu_, [this] { List(); });
}

void TCurvesMenu::List()
{
    // clear deletes the items of the last opening, and their connections with them.
    menu_->clear();
    auto add = [this](const std::string& file) {
        // soft.touch.vel shows as soft.touch, cut at the width of about 40 average characters.
        QAction* item = menu_->addAction(
            menu_->fontMetrics().elidedText(QFileInfo(QString::fromStdString(file)).completeBaseName(), Qt::ElideRight,
                                            menu_->fontMetrics().averageCharWidth() * 40));
        item->setToolTip(QString::fromStdString(file));
        QObject::connect(item, &QAction::triggered, menu_, [this, file] { load_(file); });
    };
    for (const std::string& file : CurveFilesIn(shippedFolder_))
        add(file);
    menu_->addSeparator();
    const std::vector<std::string> own = CurveFilesIn(userFolder_);
    for (const std::string& file : own)
        add(file);
    if (own.empty()) {
        // A long folder would widen the menu past the screen: its middle is left out, and the
        // tooltip has it whole.
        const QString folder = QString::fromStdString(userFolder_);
        const QString shown = menu_->fontMetrics().elidedText(folder, Qt::ElideMiddle, menu_->fontMetrics().averageCharWidth() * 40);
        QAction* hint = menu_->addAction(tr("No curves of your own yet: Save puts them in %1").arg(shown));
        hint->setToolTip(folder);
        hint->setEnabled(false);
    }
}
