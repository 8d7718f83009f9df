#pragma once
// The open and save dialogs of the main window. Tests answer them through a seam instead of a
// person, so that Load and Save run unattended.

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class TVelocityFileDialog {
    Q_DECLARE_TR_FUNCTIONS(TVelocityFileDialog)

public:
    enum class Kind { Open, Save };
    using Answer = std::function<std::optional<std::string>()>;

    TVelocityFileDialog(QWidget* parent, Kind kind) : parent_(parent), kind_(kind) {}

    // Shows the dialog in `startFolder`, with `shippedFolder` (the curves that come with the
    // program) in its side bar; false when the user cancelled. A name to save without an
    // extension gets ".vel".
    bool Execute(const std::string& startFolder = {}, const std::string& shippedFolder = {});
    const std::string& FileName() const { return fileName_; }
    // Where the last Execute started, and the shipped folder it offered.
    const std::string& StartFolder() const { return startFolder_; }
    const std::string& ShippedFolder() const { return shippedFolder_; }

    // Replaces the person at the dialog; an empty answer cancels.
    void AnswerWith(Answer answer) { answer_ = std::move(answer); }

    // The one kind of file the dialogs show, in the user's language.
    static QString Filter();

private:
    QWidget* parent_;
    Kind kind_;
    std::string fileName_;
    std::string startFolder_;
    std::string shippedFolder_;
    Answer answer_;
};
