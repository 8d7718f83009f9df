#include "app/MidiNumberField.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace {

std::optional<int> DigitsValue(const QString& digits, int base)
{
    if (digits.isEmpty() || digits.size() > (base == 16 ? 2 : 3))
        return std::nullopt;
    // Only digits make a MIDI number here: no sign, no spaces.
    for (const QChar c : digits)
        if (!c.isDigit() && !(base == 16 && QStringLiteral("abcdefABCDEF").contains(c)))
            return std::nullopt;
    return digits.toInt(nullptr, base);
}

} // namespace

std::optional<std::uint8_t> MidiDataByte(const QString& text)
{
    const bool hex = text.startsWith('$');
    const std::optional<int> value = DigitsValue(hex ? text.mid(1) : text, hex ? 16 : 10);
    if (!value || *value > 127)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

QValidator::State TMidiNumberValidator::validate(QString& input, int&) const
{
    if (input.isEmpty() || input == "$")
        return Intermediate;
    return MidiDataByte(input) ? Acceptable : Invalid;
}

TMidiNumberField::TMidiNumberField(QComboBox* list, QString what, QString hint, std::function<void()> commit)
    : QObject(list), list_(list), what_(std::move(what)), hint_(std::move(hint)), commit_(std::move(commit))
{
    QLineEdit* edit = list_->lineEdit();
    edit->setValidator(new TMidiNumberValidator(edit));
    list_->setToolTip(hint_);
    normal_ = edit->palette();
    // Enter and leaving the field are taken here, so that a partial text is refused visibly
    // instead of silently, and Enter does not also reach the list as a pick.
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    connect(edit, &QLineEdit::inputRejected, this, [this] {
        QToolTip::showText(list_->mapToGlobal(QPoint(0, list_->height())),
                           what_ + " is a number from 0 to 127, or $0 to $7F", list_);
    });
    // Leaving the field also makes the list report a pick of the matching item: that value has
    // just gone, and goes once.
    connect(list_, &QComboBox::activated, this, [this] {
        if (edited_ || list_->currentText() != lastCommitted_)
            Commit();
    });
}

std::optional<std::uint8_t> TMidiNumberField::Value() const { return MidiDataByte(list_->currentText()); }

bool TMidiNumberField::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Commit();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && edited_) {
        Commit();
    }
    return QObject::eventFilter(watched, event);
}

void TMidiNumberField::Commit()
{
    edited_ = false;
    if (!Value()) {
        ShowProblem();
        return;
    }
    lastCommitted_ = list_->currentText();
    commit_();
}

void TMidiNumberField::ShowProblem()
{
    showsProblem_ = true;
    const QString why = what_ + " needs a number from 0 to 127, or $0 to $7F: nothing was sent";
    // A tint of red over whatever the theme's field colour is, so that light and dark stay readable.
    QPalette marked = normal_;
    const QColor base = normal_.color(QPalette::Base);
    marked.setColor(QPalette::Base, QColor((base.red() * 2 + 255) / 3, base.green() * 2 / 3, base.blue() * 2 / 3));
    list_->lineEdit()->setPalette(marked);
    list_->setToolTip(why);
    QToolTip::showText(list_->mapToGlobal(QPoint(0, list_->height())), why, list_);
}

void TMidiNumberField::ClearProblem()
{
    if (!showsProblem_)
        return;
    showsProblem_ = false;
    list_->lineEdit()->setPalette(normal_);
    list_->setToolTip(hint_);
}
