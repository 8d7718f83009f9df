#include "app/life/Translations.h"

#include "app/life/DataFolder.h"
#include "platform/sysutils/Messages.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace {

std::string LookUp(const char* scope, const char* english)
{
    return QCoreApplication::translate(scope, english).toStdString();
}

} // namespace

QLocale ProgramLocale()
{
    return UserMessageLanguage() == MessageLanguage::Japanese ? QLocale(QLocale::Japanese, QLocale::Japan)
                                                              : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString TranslationsFolder() { return QString::fromStdString(DataFolder()) + "/translations"; }

TTranslations::TTranslations(const QLocale& locale)
{
    before_ = QLocale();
    // Qt's own dialogs and buttons speak the same language as the rest.
    QLocale::setDefault(locale);
    if (qt_.load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt_);
    // English too: its catalogue holds the plural forms of the texts that count.
    complete_ = keyshaper_.load(locale, "keyshaper", "_", TranslationsFolder());
    if (complete_)
        QCoreApplication::installTranslator(&keyshaper_);
    SetMessageTranslator(LookUp);
}

TTranslations::~TTranslations()
{
    QCoreApplication::removeTranslator(&keyshaper_);
    QCoreApplication::removeTranslator(&qt_);
    QLocale::setDefault(before_);
}
