#pragma once
// Qt wants a runtime folder of the user's own (XDG_RUNTIME_DIR) and warns at every start without
// one. Where the session gives none Qt takes, the program makes one for this run in the temporary folder
// and removes it at the end, an end at the exit deadline included, so that nothing of it stays
// behind.

#include <string>

class QtRuntimeFolder {
public:
    // Sets XDG_RUNTIME_DIR to a fresh private folder when it names none that Qt takes.
    QtRuntimeFolder();
    QtRuntimeFolder(const QtRuntimeFolder&) = delete;
    QtRuntimeFolder& operator=(const QtRuntimeFolder&) = delete;
    // Removes the folder made, with what Qt left in it.
    ~QtRuntimeFolder();

private:
    std::string made_;
};
