// One language at a time: every window and box the program shows, opened under an English and a
// Japanese locale, carries no text of the other language; the designed labels hold their texts.
#include "ProgramFixture.h"
#include "app/life/DataFolder.h"
#include "app/widgets/FileDialog.h"
#include "app/life/SingleInstance.h"
#include "app/widgets/FittedLabel.h"
#include "app/windows/TouchWindow.h"
#include "platform/midi/MidiApi.h"
#include "platform/profile/IniFile.h"
#include "app/life/Translations.h"
#include "platform/sysutils/StrToInt.h"
#include "velocity/CurveInterchange.h"
#include "velocity/KeyCorrectionFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>

#include <functional>
#include <map>

namespace {

bool HasJapanese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// English of the program's own in a text meant to be Japanese. Names are no language: the MIDI
// systems', devices', files' and keys'. What is left may hold no English word of three letters
// or more where no Japanese stands beside it, and no two English words in a row anywhere.
bool HasEnglish(QString text)
{
    text.remove(QString::fromStdString(MidiBackendName()));
    static const QRegularExpression names(
        R"(MIDI|JACK|ALSA|PipeWire|Keyshaper|GNU|Virtual \d|Ctrl\+\S+|KEYSHAPER_MIDI=\S+|\S*/\S*|\S+\.vel|\(\*\.vel\))");
    text.remove(names);
    static const QRegularExpression word("[A-Za-z]{3,}");
    static const QRegularExpression phrase("[A-Za-z]{2,}[ ,;:'-]+[A-Za-z]{2,}");
    return text.contains(phrase) || (!HasJapanese(text) && text.contains(word));
}

struct ShownText {
    QString where;
    QString text;
};

void Add(std::vector<ShownText>& texts, const QObject* owner, const char* what, const QString& text)
{
    if (!text.trimmed().isEmpty())
        texts.push_back({owner->objectName() + "/" + owner->metaObject()->className() + " " + what, text});
}

// Everything a window shows or says: captions, labels, buttons, menus, list items, tips and the
// names a screen reader reads. The device lists and the numbers are data, not texts.
std::vector<ShownText> TextsOf(QWidget* window)
{
    std::vector<ShownText> texts;
    Add(texts, window, "caption", window->windowTitle());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (w->objectName() == "cmbInput" || w->objectName() == "cmbOutput" || w->objectName() == "Bank" ||
            w->objectName() == "Prog")
            continue;
        Add(texts, w, "tip", w->toolTip());
        Add(texts, w, "accessible name", w->accessibleName());
        Add(texts, w, "accessible description", w->accessibleDescription());
        if (auto* label = qobject_cast<QLabel*>(w))
            Add(texts, w, "text", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            Add(texts, w, "text", button->text());
        if (auto* group = qobject_cast<QGroupBox*>(w))
            Add(texts, w, "title", group->title());
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            Add(texts, w, "text", edit->text());
        if (auto* list = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < list->count(); ++i)
                Add(texts, w, "item", list->itemText(i));
        if (auto* box = qobject_cast<QMessageBox*>(w))
            Add(texts, w, "text", box->text());
    }
    for (const QAction* action : window->findChildren<QAction*>())
        if (!action->isSeparator() && !action->toolTip().endsWith(".vel"))  // a curve's item is its file's name
            Add(texts, action, "menu item", action->text());
    return texts;
}

struct Language {
    const char* name;
    const char* locale;
    QLocale::Language language;
};

class OneLanguage : public ProgramTest, public testing::WithParamInterface<Language> {
protected:
    void SetUp() override
    {
        // Before the MIDI system is chosen, as the program does, so that its reason is translated too.
        language_.emplace(GetParam().locale);
        translations_.emplace(ProgramLocale());
        ProgramTest::SetUp();
        ASSERT_EQ(ProgramLocale().language(), GetParam().language);
        ASSERT_TRUE(translations_->Complete()) << "the catalogue is built beside the program's data";
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        translations_.reset();
        language_.reset();
    }
    bool Japanese() const { return GetParam().language == QLocale::Japanese; }

    // The texts of a window as it shows, each judged for the language under test.
    void ExpectOneLanguage(QWidget* window, const char* shown)
    {
        const std::vector<ShownText> texts = TextsOf(window);
        EXPECT_FALSE(texts.empty()) << shown;
        for (const ShownText& t : texts) {
            if (Japanese())
                EXPECT_FALSE(HasEnglish(t.text)) << shown << ": " << t.where.toStdString() << ": " << t.text.toStdString();
            else
                EXPECT_FALSE(HasJapanese(t.text)) << shown << ": " << t.where.toStdString() << ": " << t.text.toStdString();
        }
    }

    // Runs what opens a modal window, judges the window once it shows, and closes it.
    void ExpectModalInOneLanguage(const char* shown, const std::function<void()>& open)
    {
        bool judged = false;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || judged)
                return;
            judged = true;
            ExpectOneLanguage(modal, shown);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        look.start();
        open();
        EXPECT_TRUE(judged) << shown << " did not show";
    }

    std::optional<ScopedLanguage> language_;
    std::optional<TTranslations> translations_;
};

TEST_P(OneLanguage, EveryWindowAndBoxSpeaksIt)
{
    StartWired();
    Form1->show();
    emit Form1->Curves->aboutToShow();
    Form1->Panic->trigger();  // and what the strip says of it
    ExpectOneLanguage(Form1, "the main window");
    Form2->show();
    ExpectOneLanguage(Form2, "the editor");
    Form2->OpenTouchWindow();
    ASSERT_NE(Form2->Touch, nullptr);
    for (int shape = 0; shape < Form2->Touch->ShapeList->count(); ++shape) {
        Form2->Touch->ShapeList->setCurrentIndex(shape);
        emit Form2->Touch->ShapeList->activated(shape);
        ExpectOneLanguage(Form2->Touch, "the touch window");
    }
    Form2->Touch->FitButton->click();  // too few notes: the reason is shown
    ExpectOneLanguage(Form2->Touch, "the touch window after a fit");
    Form2->hide();
    AboutBox->show();
    ExpectOneLanguage(AboutBox, "the About box");
    AboutBox->hide();

    application->SetMessageBoxes(true);
    ExpectModalInOneLanguage("the open dialog", [] { Form1->LoadClick(Form1); });
    ExpectModalInOneLanguage("the save dialog", [] { Form1->Save1Click(Form1); });
    Vel[64] = 1;  // a curve changed since it was loaded
    ExpectModalInOneLanguage("the quit question", [] { Form1->mnuExitClick(Form1); });
    const std::string badCurve = folder.write("bad.vel", "1\r\nsix\r\n");
    ExpectModalInOneLanguage("an error box", [&] {
        AnsweredLoad().AnswerWith([&] { return std::optional<std::string>(badCurve); });
        Application->Guarded([] { Form1->LoadClick(Form1); });
    });
    ExpectModalInOneLanguage("the second-instance box",
                             [] { Application->ShowNotice(SingleInstance::HeldByAnotherText(SettingsFolder())); });
    application->SetMessageBoxes(false);
}

// Each window's Alt letters (its buttons', its labels' and its menu bar's) are its own: no two
// of them share one, in either language.
TEST_P(OneLanguage, EachWindowsMnemonicLettersAreUnique)
{
    StartWired();
    Form2->OpenTouchWindow();
    ASSERT_NE(Form2->Touch, nullptr);
    const auto letterOf = [](const QString& text) -> QChar {
        for (qsizetype i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '&') {
                if (text[i + 1] != '&')
                    return text[i + 1].toUpper();
                ++i;
            }
        return {};
    };
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form2->Touch),
                            static_cast<QWidget*>(AboutBox)}) {
        std::map<QChar, QString> taken;
        const auto take = [&](const QString& text) {
            const QChar letter = letterOf(text);
            if (letter.isNull())
                return;
            EXPECT_FALSE(taken.contains(letter)) << window->objectName().toStdString() << ": " << text.toStdString()
                                                 << " and " << taken[letter].toStdString() << " share Alt+"
                                                 << QString(letter).toStdString();
            taken[letter] = text;
        };
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->window() != window)
                continue;  // a window of its own, with letters of its own
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                take(button->text());
            if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
                take(label->text());
            if (auto* group = qobject_cast<QGroupBox*>(w))
                take(group->title());
        }
        if (auto* main = qobject_cast<QMainWindow*>(window))
            for (const QAction* menu : main->menuBar()->actions())
                take(menu->text());
    }
    Form2->hide();
}

// The designed Japanese texts are the catalogue's translations of their English originals.
// What the action throws as an `Error`, as its text; empty when it throws nothing.
template <class Error, class Action>
std::string Thrown(Action action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

TEST_P(OneLanguage, ThePlatformsTextsComeFromTheCatalogue)
{
    const struct {
        std::function<std::string()> raise;
        const char* english;
        const char* japanese;
    } cases[] = {
        {[] { return CannotWriteText("Kshape.ini"); }, "Cannot write to Kshape.ini", "Kshape.ini に書き込めません"},
        {[] { return Thrown<EConvertError>([] { StrToInt("abc"); }); }, "'abc' is not an integer", "'abc' は整数ではありません"},
        {[] { return CurveLineNotANumberText("curve.vel", 6, "six"); }, "curve.vel line 6: 'six' is not a number",
         "curve.vel 6 行目: 'six' は整数ではありません"},
        {[] { return CurveTooShortText("curve.vel", 100); }, "curve.vel has 100 lines: a curve has 128",
         "curve.vel は 100 行しかありません (曲線は 128 行です)"},
        {[] { return CurveTooShortText("curve.vel", 0); }, "curve.vel is empty: a curve has 128 lines",
         "curve.vel は空です (曲線は 128 行です)"},
        {[] { return EndedError("Kshape.ini に書き込めません"); }, "Kshape.ini に書き込めません.",
         "Kshape.ini に書き込めません。"},
        // The velocity library's own texts, each looked up in its own context.
        {[] {
             // Without the system's reason, which is the C library's to translate.
             const std::string text = Thrown<EInOutError>([] { LoadKeyCorrectionFile("/no/such/folder/mine.keys"); });
             return text.substr(0, text.rfind(": "));
         },
         "Cannot open key file '/no/such/folder/mine.keys'", "キーファイル '/no/such/folder/mine.keys' を開けません"},
        {[] { return Thrown<EConvertError>([] { ImportCurveText("Velocity = [0, 200; 0, 127]"); }); },
         "line 1: 200 is out of range 0..127", "1 行目: 200 は 0〜127 の範囲外です"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.raise(), Japanese() ? c.japanese : c.english);
}

// Ink that falls outside a label's box is cut off: the text drawn where the label draws it, on a
// canvas with room all round, has none outside the box.
TEST_P(OneLanguage, DesignedLabelsHoldTheirTexts)
{
    StartWired();
    const std::pair<TFittedLabel*, QRect> designed[] = {
        {Form1->Label1, {8, 8, 19, 13}},   {Form1->Label2, {8, 32, 28, 13}}, {Form1->Label3, {360, 40, 37, 13}},
        {Form1->Label4, {472, 40, 37, 13}}, {Form2->Label1, {96, 136, 13, 20}}, {Form2->Label2, {8, 64, 24, 20}},
        {AboutBox->Version, {181, 10, 78, 20}},
    };
    for (const auto& [label, box] : designed) {
        const std::string name = (label->window()->objectName() + "." + label->objectName()).toStdString();
        EXPECT_EQ(label->geometry(), box) << name << " keeps its designed box";
        constexpr int Room = 30;
        QImage canvas(box.width() + 2 * Room, box.height() + 2 * Room, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            const QPoint origin = label->TextOrigin();  // fitted first: the fit may choose a smaller size
            QPainter painter(&canvas);
            painter.setFont(label->font());
            painter.setPen(Qt::black);
            painter.drawText(origin + QPoint(Room, Room), label->text());
        }
        int inside = 0, outside = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (qGray(canvas.pixel(x, y)) < 200)
                    ++(QRect(Room, Room, box.width(), box.height()).contains(x, y) ? inside : outside);
        EXPECT_GT(inside, 10) << name << " shows its text";
        // And the label draws its text there: as much ink in it as on the canvas's box.
        QImage drawn(box.size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        label->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        int drawnInk = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                drawnInk += qGray(drawn.pixel(x, y)) < 200 ? 1 : 0;
        EXPECT_NEAR(drawnInk, inside, inside / 10) << name;
        EXPECT_EQ(outside, 0) << name << " (" << label->text().toStdString() << ", " << label->font().family().toStdString()
                              << " " << label->font().pixelSize() << " px) is cut off";
    }
    if (!Japanese()) {
        EXPECT_EQ(Form1->Label3->font().family(), "Liberation Mono") << "the face with Courier's widths";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, OneLanguage,
                         testing::Values(Language{"English", "en_US.UTF-8", QLocale::English},
                                         Language{"Japanese", "ja_JP.UTF-8", QLocale::Japanese}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST(DesktopIdentity, TheWindowsIdIsTheLaunchersName)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), DesktopFileName);
    const QString data = QString::fromStdString(DataFolder());
    EXPECT_TRUE(QFileInfo::exists(data + "/" + DesktopFileName + ".desktop")) << "the launcher ships under that name";
    QFile metainfo(data + "/keyshaper.metainfo.xml");
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(metainfo.readAll().contains(QByteArray("<launchable type=\"desktop-id\">") + DesktopFileName +
                                            ".desktop</launchable>"));
}

} // namespace
