#pragma once
// One program per settings folder: two on the same settings would wire themselves to the same
// ports and play every note twice. Two folders (two keyboards, two synths) run side by side.

#include <string>

class SingleInstance {
public:
    // Takes the lock of the settings folder; Held() says whether this is the only program on it.
    explicit SingleInstance(const std::string& settingsFolder);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    bool Held() const { return fd_ >= 0; }
    const std::string& LockFile() const { return lockFile_; }

private:
    std::string lockFile_;
    int fd_ = -1;
};
