#pragma once
// Keyshaper as a client of a New Session Manager server (NSM_URL): it announces itself before any
// MIDI client exists, takes the folder and the name the server opens it with, answers its saves,
// and says when it has unsaved changes and whether its window is shown. Every message goes from
// one socket, the one the server knows the client by.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// How long the server has to open the program once it announced itself.
inline constexpr std::chrono::seconds SessionPatience{10};

class TSessionClient {
public:
    // What the server opened: the client's own folder in the session, and its name there.
    struct Opened {
        std::string Path;
        std::string DisplayName;
        std::string ClientId;
    };

    static constexpr const char* Capabilities = ":dirty:optional-gui:";

    // Under a session server when NSM_URL names one; nullptr without it. `said` hears why a
    // NSM_URL given cannot be used (the program then runs as it always does).
    static std::unique_ptr<TSessionClient> FromEnvironment(const std::string& executable,
                                                           const std::function<void(const std::string&)>& said);
    ~TSessionClient();
    TSessionClient(const TSessionClient&) = delete;
    TSessionClient& operator=(const TSessionClient&) = delete;

    // Announces the program and waits, `bound` at most, for the server's welcome and its open;
    // nothing (said why) when the server refuses or does not answer.
    std::optional<Opened> Join(std::chrono::milliseconds bound, const std::function<void(const std::string&)>& said);
    // The open's answer, once the program has opened what it was given: empty is done.
    void AnswerOpen(const std::string& error);

    // The socket to watch; Receive handles what came, calling the handlers below.
    int Fd() const;
    void Receive();
    // A save asked for: the error text, or empty when everything is saved.
    std::function<std::string()> OnSave;
    // The window to be shown (true) or hidden.
    std::function<void(bool)> OnShowWindow;

    void TellDirty(bool dirty);
    void TellWindowShown(bool shown);

private:
    struct Link;
    explicit TSessionClient(std::unique_ptr<Link> link);
    std::unique_ptr<Link> link_;
};
