/*
 * Starts and ends the whole program against a settings file of the test's own and virtual MIDI
 * devices, and checks what it reads, opens and writes back. A test stores its settings first,
 * since the start reads them, then looks at the lists, the open ports and the velocity table.
 * Ending the program, by the window, the menu or the signal handler, writes the settings and
 * closes the ports. The file is mostly compared as one whole string, so the order of sections and
 * keys counts as well as the values.
 */
#include "ProgramFixture.h"

#include <QFileInfo>

#include <csignal>

namespace {

class StartUp : public ProgramTest {};

TEST_F(StartUp, FirstRunSelectsNothingAndLoadsTheShippedCurve)
{
    // No settings are stored before this start, so all that follows is the program's own default.
    Start();
    EXPECT_EQ(CaptionShown(Form1), "sx-p20.vel");
    EXPECT_EQ(Form1->cmbInput->count(), 2);
    EXPECT_EQ(Form1->cmbInput->itemText(1), "Virtual 2");
    EXPECT_EQ(Form1->cmbOutput->count(), 2) << "the mapper is not offered";
    EXPECT_EQ(Form1->cmbInput->currentIndex(), -1);
    EXPECT_EQ(Form1->cmbOutput->currentIndex(), -1);
    EXPECT_EQ(TestMidi().OpenPorts(), 0u);
    EXPECT_EQ(velmode, "Piano");
    EXPECT_EQ(velmodefrag, 1);
    EXPECT_EQ(Form2->RadioGroup1ItemIndex(), 0);
    // Strictly above 64, so a table that still passes each velocity unchanged would fail here.
    EXPECT_GT(Vel[64], 64) << "the shipped curve lifts soft playing";
    EXPECT_EQ(ErrorsReported(), 0u);
}

TEST_F(StartUp, SavedDevicesAreFoundIgnoringCaseAndOpenedInputFirst)
{
    // The stored names differ from the offered ones in case alone: "virtual 2" must find "Virtual
    // 2" at index 1, and "VIRTUAL 1" index 0.
    Settings("[midiport]\nmidiIn=virtual 2\nmidiOut=VIRTUAL 1\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() + "\n");
    Start();
    EXPECT_EQ(Form1->cmbInput->currentIndex(), 1);
    EXPECT_EQ(Form1->cmbOutput->currentIndex(), 0);
    EXPECT_EQ(Form1->MIDIInput1->State(), misOpen);
    EXPECT_EQ(Form1->MIDIInput1->ProductName(), "Virtual 2");
    EXPECT_EQ(Form1->MidiOutput1->State(), mosOpen);
    // The order is read from the handles, the port opened first having the lower one.
    EXPECT_LT(Form1->MIDIInput1->MIDIHandle(), Form1->MidiOutput1->MIDIHandle()) << "input opened first";
    EXPECT_EQ(Form1->MIDIInput1->Capacity(), 500);
    EXPECT_EQ(Form1->MIDIInput1->SysexBufferSize(), 200);
    EXPECT_EQ(Form1->MIDIInput1->SysexBufferCount(), 10);
    EXPECT_EQ(velmode, "Synth");
    EXPECT_EQ(velmodefrag, 0);
    EXPECT_EQ(Form2->RadioGroup1ItemIndex(), 1);
    EXPECT_EQ(Vel[100], 50);
}

// One stored velmode text with the mode and the flag it must give.
struct ModeCase {
    const char* stored;
    const char* mode;
    std::uint8_t flag;
};
class StartUpModes : public StartUp, public testing::WithParamInterface<ModeCase> {};

TEST_P(StartUpModes, OnlyExactlySynthIsSynth)
{
    Settings(std::string("[mode]\nvelmode=") + GetParam().stored + "\n");
    Start();
    // Unlike device names, the mode is matched with its case: "synth" gives Piano and 1, as an
    // empty or unknown value does.
    EXPECT_EQ(velmode, GetParam().mode);
    EXPECT_EQ(velmodefrag, GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(Values, StartUpModes,
    testing::Values(ModeCase{"Synth", "Synth", 0}, ModeCase{"synth", "Piano", 1}, ModeCase{"Piano", "Piano", 1},
        ModeCase{"piano", "Piano", 1}, ModeCase{"", "Piano", 1}, ModeCase{"organ", "Piano", 1}));

TEST_F(StartUp, CurveThatFailsToLoadIsToldAndNotesPassUnchangedOnTheSavedDevices)
{
    // Two good lines come before the bad one. A table filled as far as it could be read would have
    // 1 at entry 0 and 2 at entry 1, which the loop below would catch.
    folder.write("bad.vel", "1\r\n2\r\nthree\r\n");
    const std::string saved =
        "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + folder.file("bad.vel") + "\n";
    Settings(saved);
    Start();
    EXPECT_EQ(CaptionShown(Form1), "Form1") << "no curve file is in use";
    EXPECT_EQ(ErrorsReported(), 1u);
    EXPECT_EQ(Form1->cmbInput->currentText(), "Virtual 1");
    EXPECT_EQ(Form1->cmbOutput->currentText(), "Virtual 2");
    ASSERT_EQ(TestMidi().OpenPorts(), 2u);
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(Vel[static_cast<std::size_t>(v)], v) << "velocity in is velocity out";
    ASSERT_NE(Form2, nullptr) << "start-up goes on with the next window";
    ASSERT_NE(AboutBox, nullptr);
    EXPECT_TRUE(Form1->close());
    // The velfile key still names bad.vel although no curve file is in use, so a later start tries
    // it again.
    EXPECT_EQ(SavedSettings(), saved) << "the wiring and the curve file stay the user's choice";
}

TEST_F(StartUp, SavedDevicesThatAreAbsentStayTheChoice)
{
    const std::string saved = "[midiport]\nmidiIn=Keyboard:out\nmidiOut=Synth:in\n[mode]\nvelmode=Piano\nvelfile=" +
                              HalfCurve() + "\n";
    Settings(saved);
    Start();
    EXPECT_EQ(Form1->cmbInput->currentIndex(), -1);
    EXPECT_EQ(TestMidi().OpenPorts(), 0u);
    EXPECT_TRUE(Form1->close());
    // Nothing is selected in the input list, yet its stored name is written back; a save that took
    // the names from the lists alone would blank it.
    EXPECT_EQ(SavedSettings(), saved);
}

TEST_F(StartUp, AStoredPathLongerThan255CharactersIsKeptWhole)
{
    // The length is split over a folder of 200 characters and a file name of 104, because Linux
    // file systems commonly allow 255 bytes for one name. Together they are over 300.
    std::filesystem::create_directories(folder.file(std::string(200, 'c')));
    const std::string longName = folder.file(std::string(200, 'c') + "/" + std::string(100, 'd') + ".vel");
    std::filesystem::copy_file(HalfCurve(), longName);
    Settings("[mode]\nvelfile=" + longName + "\n");
    Start();
    EXPECT_EQ(velfile, longName);
    EXPECT_EQ(CaptionShown(Form1).toStdString(), longName);
    EXPECT_EQ(Vel[100], 50);
    Form1->mnuExit->trigger();
    // The line break is part of the search, so a path cut short or run on would not match.
    EXPECT_NE(SavedSettings().find("velfile=" + longName + "\n"), std::string::npos) << "written back whole";
}

class Shutdown : public ProgramTest {
protected:
    void StartWithDevices()
    {
        Settings("[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() + "\n");
        Start();
        ASSERT_EQ(TestMidi().OpenPorts(), 2u);
        Form1->show();
        Process();
    }
    std::string Expected() const
    {
        // Takes velfile as it stands when called, here after the program has ended.
        return "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + velfile + "\n";
    }
};

TEST_F(Shutdown, ClosingTheWindowWritesTheFourKeysAndClosesTheDevices)
{
    StartWithDevices();
    // The stored file already holds the text expected later. Without it, only the shutdown can
    // have written what is read back.
    std::filesystem::remove(folder.file("keyshaper/Kshape.ini"));
    EXPECT_TRUE(Form1->close());
    EXPECT_TRUE(application->Terminated());
    EXPECT_EQ(SavedSettings(), Expected());
    EXPECT_EQ(TestMidi().OpenPorts(), 0u);
}

TEST_F(Shutdown, FileExitWritesTheSameKeys)
{
    StartWithDevices();
    std::filesystem::remove(folder.file("keyshaper/Kshape.ini"));
    Form1->mnuExit->trigger();
    EXPECT_EQ(SavedSettings(), Expected());
    EXPECT_EQ(TestMidi().OpenPorts(), 0u);
}

TEST_F(Shutdown, NoSelectionWritesEmptyValues)
{
    Start();
    Form1->mnuExit->trigger();
    // With nothing chosen the keys are still written, and the shipped curve is stored by its bare
    // name.
    EXPECT_EQ(SavedSettings(), "[midiport]\nmidiIn=\nmidiOut=\n[mode]\nvelmode=Piano\nvelfile=sx-p20.vel\n");
}

TEST_F(Shutdown, SigtermRunsTheShutdownSequence)
{
    StartWithDevices();
    std::filesystem::remove(folder.file("keyshaper/Kshape.ini"));
    application->EndingSignalArrived();  // as the loop does once SIGTERM came
    // The wait runs the event loop, so an ending that is carried out there gets its turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestMidi().OpenPorts() == 0; }, 5000));
    EXPECT_EQ(SavedSettings(), Expected());
}

TEST_F(Shutdown, UnwritableSettingsAreToldAndTheProgramStillEnds)
{
    StartWithDevices();
    std::filesystem::remove(folder.file("keyshaper/Kshape.ini"));
    std::filesystem::create_directories(folder.file("keyshaper/Kshape.ini"));  // nothing can replace a folder
    EXPECT_TRUE(Form1->close());
    // One failed write is told once and stops neither the closing of the ports nor the end of the
    // program.
    EXPECT_EQ(ErrorsReported(), 1u);
    EXPECT_NE(Printed().find("keyshaper/Kshape.ini is a folder, not a file"), std::string::npos) << Printed();
    EXPECT_EQ(TestMidi().OpenPorts(), 0u);
    EXPECT_TRUE(application->Terminated());
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("keyshaper/Kshape.ini")));
}

TEST_F(Shutdown, SigtermEndsTheDevicesEvenWhenTheSettingsCannotBeWritten)
{
    StartWithDevices();
    std::filesystem::remove(folder.file("keyshaper/Kshape.ini"));
    std::filesystem::create_directories(folder.file("keyshaper/Kshape.ini"));
    application->EndingSignalArrived();
    EXPECT_TRUE(QTest::qWaitFor([&] { return TestMidi().OpenPorts() == 0; }, 5000));
}

} // namespace
