#pragma once
// How the program tells the user of an error or a notice: a box with a display, a line on stderr
// without one. While one error box is open, further errors are counted, not stacked; on stderr a
// text repeated many times a second is counted rather than printed again and again.

#include <cstddef>
#include <string>

class QWidget;

class TErrorReport {
public:
    // Boxes are titled with the text given, as it is when they open.
    explicit TErrorReport(const std::string& title) : title_(title) {}
    ~TErrorReport();
    TErrorReport(const TErrorReport&) = delete;
    TErrorReport& operator=(const TErrorReport&) = delete;

    // Boxes with a display, stderr without; the choice is made at start.
    void SetBoxes(bool boxes) { boxes_ = boxes; }
    bool Boxes() const { return boxes_; }

    // The window the boxes belong to (none before the main window exists).
    void SetOwner(QWidget* owner) { owner_ = owner; }

    // An error: critical icon, the text as given (its full stop included).
    void Error(const std::string& text);
    // A plain notice, for what is not an error.
    void Notice(const std::string& text);
    // Errors that came while one was shown, counted instead of shown.
    void MoreCame(std::size_t count);

private:
    void PrintOnce(const std::string& text);

    bool boxes_ = true;
    const std::string& title_;
    QWidget* Over() const;
    QWidget* owner_ = nullptr;
    bool boxOpen_ = false;
    std::size_t errorsWhileBoxOpen_ = 0;
    std::string lastPrinted_;
    std::size_t repeats_ = 0;
};
