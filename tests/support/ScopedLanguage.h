#pragma once
// Runs a test under a chosen message language (through LC_ALL), and puts the caller's back.

#include <cstdlib>
#include <optional>
#include <string>

class ScopedLanguage {
public:
    explicit ScopedLanguage(const char* locale)
    {
        if (const char* old = std::getenv("LC_ALL"))
            saved_ = old;
        ::setenv("LC_ALL", locale, 1);
    }
    ~ScopedLanguage()
    {
        if (saved_)
            ::setenv("LC_ALL", saved_->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    std::optional<std::string> saved_;
};
