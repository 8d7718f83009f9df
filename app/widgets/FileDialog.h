#pragma once
// The open and save dialogs of the main window: a file's name asked for, in the folder given, with
// the shipped curves in the side bar.

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class TVelocityFileDialog {
    Q_DECLARE_TR_FUNCTIONS(TVelocityFileDialog)

public:
    enum class Kind { Open, Save };

    TVelocityFileDialog(QWidget* parent, Kind kind) : parent_(parent), kind_(kind) {}
    virtual ~TVelocityFileDialog() = default;
    TVelocityFileDialog(const TVelocityFileDialog&) = delete;
    TVelocityFileDialog& operator=(const TVelocityFileDialog&) = delete;

    // Shows the dialog in `startFolder`, with `shippedFolder` (the curves that come with the
    // program) in its side bar; false when the user cancelled. A name to save without an
    // extension gets ".vel".
    bool Execute(const std::string& startFolder = {}, const std::string& shippedFolder = {});
    const std::string& FileName() const { return fileName_; }

    // The one kind of file the dialogs show, in the user's language.
    static QString Filter();

protected:
    // The name the person chose; none (or an empty one) when they cancelled.
    virtual std::optional<std::string> Ask(const std::string& startFolder, const std::string& shippedFolder);

private:
    QWidget* parent_;
    Kind kind_;
    std::string fileName_;
};
