#pragma once
// Starts the program's windows as tapbox does, in a temporary settings folder, and ends them.

#include "AnsweredFileDialog.h"
#include "ScopedLanguage.h"
#include "StderrCapture.h"
#include "StripReading.h"
#include "TempFolder.h"
#include "app/windows/AboutBox.h"
#include "app/life/Application.h"
#include "app/widgets/FittedLabel.h"
#include "app/windows/Forms.h"
#include "app/windows/MainForm.h"
#include "app/wiring/Settings.h"
#include "app/windows/VelocityEditor.h"
#include "platform/messages/PostedMessages.h"
#include "platform/sysutils/Messages.h"
#include "TestMidiBackend.h"
#include "velocity/VelocityFile.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QPushButton>
#include <QMessageBox>
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <memory>
#include <optional>

using Bytes = std::vector<std::uint8_t>;

// A window's caption as the desktop shows it: Qt's "[*]" stands for an asterisk while the
// window is marked modified, and for nothing otherwise.
inline QString CaptionShown(const QWidget* window)
{
    QString caption = window->windowTitle();
    return caption.replace("[*]", window->isWindowModified() ? "*" : "");
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
        InstallTestMidi();
        capture_.emplace();
        Vel.fill(0);
        // Each program starts with release and pressure as played, as a fresh process does.
        for (TSharedVelocityTable* curve : {&ReleaseVel, &PressureVel})
            std::iota(curve->begin(), curve->end(), std::int16_t{0});
        velmode.clear();
        velmodefrag = 0;
        drawing = 0;
    }
    void TearDown() override
    {
        application.reset();
        // An end of the program asked for outside a loop stays pending and would end the next
        // test's first loop at once: a loop of the application's own runs it out.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        capture_.reset();
        TestMidi().ClearFailures();
        EXPECT_EQ(TestMidi().OpenPorts(), 0u) << "the windows left a device open";
        TestMidi().TakeSent(0);
        TestMidi().TakeSent(1);
    }

    // The main window's dialogs, answered by the test.
    static TAnsweredFileDialog& AnsweredLoad() { return Answered(Form1->dlgload, TVelocityFileDialog::Kind::Open, Form1); }
    static TAnsweredFileDialog& AnsweredSave() { return Answered(Form1->dlgsave, TVelocityFileDialog::Kind::Save, Form1); }

    // Runs the action with boxes on, a watcher answering any question with `answer`; true when
    // one was asked.
    bool AnsweringBoxes(QMessageBox::StandardButton answer, const std::function<void()>& action)
    {
        application->SetMessageBoxes(true);
        bool asked = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    asked = true;
                    box->button(answer)->click();
                }
        });
        watcher.start(10);
        action();
        watcher.stop();
        application->SetMessageBoxes(false);
        return asked;
    }

    // The settings file as a user or an earlier run left it.
    void Settings(const std::string& content)
    {
        std::filesystem::create_directories(folder.file("keyshaper"));
        folder.write("keyshaper/Kshape.ini", content);
    }
    std::string SavedSettings() const { return TempFolder::read(folder.file("keyshaper/Kshape.ini")); }

    // A curve whose entry v is v / 2, so that a rewrite is easy to see.
    std::string HalfCurve()
    {
        std::string text;
        for (int v = 0; v < 128; ++v)
            text += std::to_string(v / 2) + "\r\n";
        return folder.write("half.vel", text);
    }

    void Start()
    {
        application = std::make_unique<TApplication>();
        application->Title = "Keyshaper";
        application->SetMessageBoxes(false);
        CreateKeyshaperForms(*application);
    }

    // Virtual 1 in, Virtual 2 out: what is injected at cable 0 leaves at cable 1.
    void StartWired(const std::string& mode = "Synth", const std::string& out = "Virtual 2")
    {
        Settings("[midiport]\nmidiIn=Virtual 1\nmidiOut=" + out + "\n[mode]\nvelmode=" + mode +
                 "\nvelfile=" + HalfCurve() + "\n");
        Start();
        TestMidi().TakeSent(1);
    }
    // What leaves at cable 1 for a message played into input cable `in`.
    static std::vector<Bytes> Through(const Bytes& message, unsigned in = 0)
    {
        TestMidi().Inject(in, message);
        static_cast<void>(QTest::qWaitFor([] { return PostedMessagesPending() == 0; }, 2000));
        Process();
        return TestMidi().TakeSent(1);
    }

    static void Process()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // What the program has printed on stderr so far; capturing goes on.
    const std::string& Printed()
    {
        printed_ = capture_ ? capture_->Text() : std::string();
        return printed_;
    }
    // The errors the program reported without a display: its lines that end with an error's
    // full stop.
    std::size_t ErrorsReported()
    {
        const std::string ending = std::string(ErrorEnding()) + "\n";
        std::size_t errors = 0;
        for (std::size_t at = 0; (at = Printed().find(ending, at)) != std::string::npos; ++at)
            ++errors;
        return errors;
    }

    const ScopedLanguage english{"C.UTF-8"};
    TempFolder folder;
    std::unique_ptr<TApplication> application;

private:
    std::optional<StderrCapture> capture_;
    std::string printed_;
};
