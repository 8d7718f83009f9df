// The main window under a session server of the test's own: an edit makes the session dirty and
// a save clean, told to the server; Save keeps everything in the session's folder without a
// dialog; closing the window hides it and says so, and the program goes on.
#include "ProgramFixture.h"
#include "StandInSessionServer.h"
#include "app/life/DataFolder.h"
#include "platform/profile/IniFile.h"

#include <QMenu>

#include <thread>

namespace {

class SessionWindow : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(nsm.Ready());
        ::setenv("NSM_URL", nsm.Url().c_str(), 1);
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        ::unsetenv("NSM_URL");
        UseSettingsFolder("");
        UseSessionFolder("");
    }

    // Joined as main does, opened in the session folder, the windows made.
    void StartInSession()
    {
        std::thread server([this] {
            if (const auto announce = nsm.WaitFor("/nsm/server/announce")) {
                nsm.Welcome(announce->From);
                nsm.Open(announce->From, sessionFolder, "Keyshaper", "nKeys1");
            }
        });
        const auto said = [](const std::string& text) { ADD_FAILURE() << text; };
        std::unique_ptr<TSessionClient> client = TSessionClient::FromEnvironment("tapbox", said);
        ASSERT_NE(client, nullptr);
        const std::optional<TSessionClient::Opened> opened = client->Join(std::chrono::seconds(20), said);
        server.join();
        ASSERT_TRUE(opened);
        UseSettingsFolder(opened->Path);
        UseSessionFolder(opened->Path);
        application = std::make_unique<TApplication>();
        application->Title = "Keyshaper";
        application->SetMessageBoxes(false);
        application->JoinSession({std::move(client), *opened});
        CreateKeyshaperForms(*application);
    }

    // Pumps the window's loop until the server has heard `path` (the `nth` time).
    bool Heard(const char* path, std::size_t nth = 0)
    {
        return QTest::qWaitFor([&] { return nsm.Count(path) > nth; }, 10000);
    }

    StandInSessionServer nsm;
    std::string sessionFolder = folder.file("Evening/Keyshaper.nKeys1");
};

TEST_F(SessionWindow, AnEditIsDirtyASaveCleanAndClosingHides)
{
    ASSERT_NO_FATAL_FAILURE(StartInSession());
    ASSERT_TRUE(Heard("/reply")) << "the open is answered";
    ASSERT_TRUE(Heard("/nsm/client/is_clean"));
    EXPECT_EQ(Form1->Load->text(), "&Load into the session");
    ASSERT_NE(Form1->ExportCurve, nullptr);

    Vel[64] = 1;
    ASSERT_TRUE(Heard("/nsm/client/is_dirty"));
    Form1->Save1->trigger();  // no dialog: the session's folder
    ASSERT_TRUE(Heard("/nsm/client/is_clean", 1));
    EXPECT_EQ(LoadVelocityTable(sessionFolder + "/curve.vel")[64], 1);
    EXPECT_NE(TempFolder::read(sessionFolder + "/Kshape.ini").find("velfile=curve.vel"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.file("keyshaper/Kshape.ini"))) << "nothing outside the session";

    // A curve loaded from outside is unsaved until the session keeps its copy.
    const std::string outside = folder.write("outside.vel", [] {
        std::string text;
        for (int v = 0; v < 128; ++v)
            text += std::to_string(127 - v) + "\r\n";
        return text;
    }());
    AnsweredLoad().AnswerWith([&] { return std::optional(outside); });
    Form1->Load->trigger();
    ASSERT_TRUE(Heard("/nsm/client/is_dirty", 1));
    Form1->Save1->trigger();
    ASSERT_TRUE(Heard("/nsm/client/is_clean", 2));
    EXPECT_EQ(LoadVelocityTable(sessionFolder + "/curve.vel"), LoadVelocityTable(outside));

    // Export writes a copy elsewhere; the session's curve stays the one in use.
    const std::string copy = folder.file("copy.vel");
    Answered(Form1->dlgsave, TVelocityFileDialog::Kind::Save, Form1).AnswerWith([&] { return std::optional(copy); });
    Form1->ExportCurve->trigger();
    EXPECT_EQ(LoadVelocityTable(copy), LoadVelocityTable(outside));
    EXPECT_EQ(Form1->Curve.File(), sessionFolder + "/curve.vel");

    // Two keyboards bound to curves of one name from two folders: each keeps a copy of its own.
    const auto curveIn = [&](const std::string& folderName, int by) {
        std::filesystem::create_directories(folder.file(folderName));
        std::string text;
        for (int v = 0; v < 128; ++v)
            text += std::to_string(v / by) + "\r\n";
        return folder.write(folderName + "/soft.vel", text);
    };
    Form1->KeyboardCurves.Bind("Keyboard A", curveIn("a", 2));
    Form1->KeyboardCurves.Bind("Keyboard B", curveIn("b", 3));
    Form1->Save1->trigger();
    ASSERT_TRUE(Form1->KeyboardCurves.CurveFor("Keyboard A") && Form1->KeyboardCurves.CurveFor("Keyboard B"));
    EXPECT_NE(*Form1->KeyboardCurves.CurveFor("Keyboard A"), *Form1->KeyboardCurves.CurveFor("Keyboard B"));
    EXPECT_EQ(LoadVelocityTable(CurveFileToOpen(*Form1->KeyboardCurves.CurveFor("Keyboard A")))[100], 50);
    EXPECT_EQ(LoadVelocityTable(CurveFileToOpen(*Form1->KeyboardCurves.CurveFor("Keyboard B")))[99], 33);
    EXPECT_EQ(Form1->KeyboardCurves.CurveFor("Keyboard B")->rfind("keyboards/", 0), 0u) << "named inside the session";

    Form1->show();
    Form1->close();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(application->Terminated()) << "closing hides; the session server ends the program";
    EXPECT_TRUE(Heard("/nsm/client/gui_is_hidden", 1));
}

} // namespace
