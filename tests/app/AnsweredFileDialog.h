#pragma once
// The main window's file dialog with the test in place of the person: it answers what it was told
// to, and keeps where it was asked to start.

#include "app/widgets/FileDialog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TAnsweredFileDialog final : public TVelocityFileDialog {
public:
    using Answer = std::function<std::optional<std::string>()>;
    using TVelocityFileDialog::TVelocityFileDialog;

    // An empty answer cancels.
    void AnswerWith(Answer answer) { answer_ = std::move(answer); }
    const std::string& StartFolder() const { return startFolder_; }
    const std::string& ShippedFolder() const { return shippedFolder_; }

protected:
    std::optional<std::string> Ask(const std::string& startFolder, const std::string& shippedFolder) override
    {
        startFolder_ = startFolder;
        shippedFolder_ = shippedFolder;
        return answer_ ? answer_() : std::nullopt;
    }

private:
    Answer answer_;
    std::string startFolder_;
    std::string shippedFolder_;
};

// The window's dialog, answered by the test from now on (put in its place on first use).
inline TAnsweredFileDialog& Answered(std::unique_ptr<TVelocityFileDialog>& dialog, TVelocityFileDialog::Kind kind,
                                     QWidget* parent,
                                     TVelocityFileDialog::Files files = TVelocityFileDialog::Files::Curves)
{
    if (auto* answered = dynamic_cast<TAnsweredFileDialog*>(dialog.get()))
        return *answered;
    auto answered = std::make_unique<TAnsweredFileDialog>(parent, kind, files);
    TAnsweredFileDialog& kept = *answered;
    dialog = std::move(answered);
    return kept;
}
