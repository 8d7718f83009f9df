/*
 * Gives a test its own folder for as long as the object lives, with helpers that write and read
 * whole files in binary mode.
 */
#pragma once
// A fresh folder under the system's temporary directory, removed with everything in it.

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "keyshaper-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and creates the
        // folder itself.
        path_ = ::mkdtemp(pattern.data());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    std::string write(const std::string& name, const std::string& content) const
    {
        // The temporary stream is closed at the end of this statement, so a reader given the
        // returned name finds the content written out.
        std::ofstream(file(name), std::ios::binary) << content;
        return file(name);
    }
    static std::string read(const std::string& fileName)
    {
        std::ifstream in(fileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path path_;
};
