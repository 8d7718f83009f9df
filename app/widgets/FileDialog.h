#pragma once
// The open and save dialogs of the main window (and of the touch window's key files): a file's name
// asked for, in the folder given, with the shipped curves in the side bar.

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class TVelocityFileDialog {
    Q_DECLARE_TR_FUNCTIONS(TVelocityFileDialog)

public:
    enum class Kind { Open, Save };
    // Curves (.vel), a keyboard's key correction (.keys), or a curve in other tools' forms (a
    // point list, SFZ lines: .txt, .sfz).
    enum class Files { Curves, Keys, Interchange };

    TVelocityFileDialog(QWidget* parent, Kind kind, Files files = Files::Curves) : parent_(parent), kind_(kind), files_(files) {}
    virtual ~TVelocityFileDialog() = default;
    TVelocityFileDialog(const TVelocityFileDialog&) = delete;
    TVelocityFileDialog& operator=(const TVelocityFileDialog&) = delete;

    // Shows the dialog in `startFolder` (or, given a file, in its folder with the file proposed),
    // with `shippedFolder` (the curves that come with the program) in its side bar; false when the
    // user cancelled. A name to save without an extension gets the files' (".vel", ".keys").
    bool Execute(const std::string& startFolder = {}, const std::string& shippedFolder = {});
    const std::string& FileName() const { return fileName_; }

    // The one kind of file a dialog shows, in the user's language.
    static QString Filter(Files files = Files::Curves);
    static QString Suffix(Files files) { return files == Files::Keys ? "keys" : files == Files::Interchange ? "txt" : "vel"; }

protected:
    // The name the person chose; none (or an empty one) when they cancelled.
    virtual std::optional<std::string> Ask(const std::string& startFolder, const std::string& shippedFolder);

private:
    QWidget* parent_;
    Kind kind_;
    Files files_;
    std::string fileName_;
};
