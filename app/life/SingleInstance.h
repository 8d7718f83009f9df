#pragma once
// One program per settings folder: two on the same settings would wire themselves to the same
// ports and play every note twice. Two folders (two keyboards, two synths) run side by side.

#include <string>

// XDG_RUNTIME_DIR when it is a folder that only this user can write; empty otherwise.
std::string UsersRuntimeFolder();

// The user's runtime folder (gone at log-out, so never stale across boots), or else a private
// folder in /tmp made for the purpose; empty with the reason when neither can be had.
std::string PrivateRuntimeFolder(std::string& problem);

class SingleInstance {
public:
    // Takes the lock of the settings folder: in the user's runtime folder when there is one
    // (`usersRuntimeFolder`, from UsersRuntimeFolder), else in the settings folder itself, which
    // is the user's; in /tmp only when the settings folder cannot hold it (read-only).
    SingleInstance(const std::string& settingsFolder, const std::string& usersRuntimeFolder);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // This is the only program on these settings.
    bool Held() const { return fd_ >= 0; }
    // Another Keyshaper holds the lock.
    bool HeldByAnother() const { return heldByAnother_; }
    // Why the lock could not be taken, when it is not held by another Keyshaper: names the path.

    // What the user is told when another Keyshaper holds the lock, and when none can be had.
    static std::string HeldByAnotherText(const std::string& settingsFolder);
    std::string ProblemText() const;

private:
    std::string lockFile_;
    std::string problem_;
    bool heldByAnother_ = false;
    int fd_ = -1;
};
