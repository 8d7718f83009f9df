#include "app/widgets/MidiNumberField.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>

namespace {

// A text split as it is read: blanks, a sign, a "$", then the digits; nothing when it cannot be
// read that way at all.
struct NumberText {
    bool negative = false;
    bool hex = false;
    QStringView digits;
};

std::optional<NumberText> Split(const QString& text)
{
    QStringView rest(text);
    while (!rest.isEmpty() && rest.front() == ' ')
        rest = rest.mid(1);
    NumberText parts;
    if (!rest.isEmpty() && (rest.front() == '+' || rest.front() == '-')) {
        parts.negative = rest.front() == '-';
        rest = rest.mid(1);
    }
    if (!rest.isEmpty() && rest.front() == '$') {
        parts.hex = true;
        rest = rest.mid(1);
    }
    for (const QChar c : rest)
        if (!(c >= '0' && c <= '9') && !(parts.hex && QStringLiteral("abcdefABCDEF").contains(c)))
            return std::nullopt;
    parts.digits = rest;
    return parts;
}

} // namespace

std::optional<std::uint8_t> MidiDataByte(const QString& text)
{
    const std::optional<NumberText> parts = Split(text);
    if (!parts || parts->digits.isEmpty())
        return std::nullopt;
    // Leading zeros are as many as the user likes; what is left must fit a data byte.
    QStringView significant = parts->digits;
    while (significant.size() > 1 && significant.front() == '0')
        significant = significant.mid(1);
    if (significant.size() > 3)
        return std::nullopt;
    const int value = significant.toInt(nullptr, parts->hex ? 16 : 10);
    if (value > 127 || (parts->negative && value != 0))
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

QValidator::State TMidiNumberValidator::validate(QString& input, int&) const
{
    if (MidiDataByte(input))
        return Acceptable;
    // Blanks, a sign or a "$" with no digit yet are on the way to a number. A number out of range
    // ("128", "$80", "-1") stays as typed, so that Enter refuses it and says so, instead of a
    // shortened number the user did not mean going out.
    const std::optional<NumberText> parts = Split(input);
    if (!parts)
        return Invalid;
    QStringView significant = parts->digits;
    while (significant.size() > 1 && significant.front() == '0')
        significant = significant.mid(1);
    return significant.size() <= 3 ? Intermediate : Invalid;
}

TMidiNumberField::TMidiNumberField(QComboBox* list, QString what, QString hint, std::function<void()> commit)
    : QObject(list), list_(list), what_(std::move(what)), hint_(std::move(hint)), commit_(std::move(commit))
{
    QLineEdit* edit = list_->lineEdit();
    edit->setValidator(new TMidiNumberValidator(edit));
    list_->setToolTip(hint_);
    normal_ = edit->palette();
    // The keys reach the list, which hands them to its line edit itself (no filter on the edit
    // sees them): Enter and leaving are taken there, so that a partial text is refused visibly
    // instead of silently, and Enter does not also reach the list as a pick.
    list_->installEventFilter(this);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    connect(edit, &QLineEdit::inputRejected, this, [this] {
        QToolTip::showText(list_->mapToGlobal(QPoint(0, list_->height())),
                           tr("%1 is a number from 0 to 127, or $0 to $7F").arg(what_), list_);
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
    } else if (event->type() == QEvent::FocusOut && watched == list_ && edited_) {
        Commit();
    } else if (event->type() == QEvent::FocusIn && watched == list_) {
        // Typed over whole, as number fields are: a click must not leave the cursor after the
        // "0" already there, which would make "$10" into "010". After the click has placed it.
        QTimer::singleShot(0, list_->lineEdit(), &QLineEdit::selectAll);
    } else if (event->type() == QEvent::MouseButtonRelease && watched == list_->lineEdit() &&
               !list_->lineEdit()->hasSelectedText() && !edited_) {
        list_->lineEdit()->selectAll();  // a click into a field already focused, nothing typed yet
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

void TMidiNumberField::ShowProblem() { ShowProblem(tr("%1 needs a number from 0 to 127, or $0 to $7F: nothing was sent").arg(what_)); }

void TMidiNumberField::ShowProblem(const QString& why)
{
    showsProblem_ = true;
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
