#pragma once
// One language for every text of the program: Qt's own (its dialogs and buttons) and Keyshaper's,
// the platform's error texts among them, from the catalogues compiled at build time.

#include <QLocale>
#include <QTranslator>

// The user's language as the program reads it: Japanese under a Japanese locale (LC_ALL, then
// LC_MESSAGES, then LANG), English, the language the texts are written in, otherwise.
QLocale ProgramLocale();

// Where the program's compiled catalogues are: beside the shipped curves.
QString TranslationsFolder();

// Installs the catalogues for a language for as long as it lives, above any installed before
// (a test may speak another language for a while), and has the platform's texts looked up in them.
class TTranslations {
public:
    explicit TTranslations(const QLocale& locale = ProgramLocale());
    ~TTranslations();
    TTranslations(const TTranslations&) = delete;
    TTranslations& operator=(const TTranslations&) = delete;

    // False when the language is not English and Keyshaper's catalogue for it was not found.
    bool Complete() const { return complete_; }

private:
    QLocale before_;
    QTranslator qt_;
    QTranslator keyshaper_;
    bool complete_ = true;
};
