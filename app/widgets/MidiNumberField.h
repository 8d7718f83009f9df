#pragma once
// Bank and Prog: an editable list whose text can only become a MIDI data byte (0 to 127: leading
// blanks, a sign, then decimal digits or $ and hexadecimal ones) as it is typed. A value is handed on once it is complete: Enter, leaving the
// field, or a pick from the list; one that is not complete is refused in the field itself.

#include <QCoreApplication>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QValidator>

#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;

// Accepts what can still become 0 to 127: "" and "$" are on the way, "300" or "$80" never.
class TMidiNumberValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// The value of a complete text, nothing for one that is empty, partial or out of range.
std::optional<std::uint8_t> MidiDataByte(const QString& text);

class TMidiNumberField : public QObject {
    Q_DECLARE_TR_FUNCTIONS(TMidiNumberField)

public:
    // `what` names the field in its hints ("Bank", "Program"); `commit` runs for each complete value.
    TMidiNumberField(QComboBox* list, QString what, QString hint, std::function<void()> commit);

    std::optional<std::uint8_t> Value() const;
    // Marks the field and tells why nothing was sent; cleared by the next value sent.
    void ShowProblem();
    // The same, saying what went instead (a bank sent without its program, say).
    void ShowProblem(const QString& why);
    void ClearProblem();
    bool ShowsProblem() const { return showsProblem_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Commit();

    QComboBox* list_;
    QString what_;
    QString hint_;
    QPalette normal_;
    std::function<void()> commit_;
    QString lastCommitted_;
    bool edited_ = false;  // typed into since the last value was handed on
    bool showsProblem_ = false;
};
