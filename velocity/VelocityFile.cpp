#include "velocity/VelocityFile.h"

#include "platform/files/RegularFile.h"
#include "platform/files/ReplaceFile.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Messages.h"
#include "platform/sysutils/StrToInt.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t MaxLineLength = 255;
// 128 lines of 255 characters and their CR LF: a curve needs no more, so no more is read.
constexpr std::size_t MaxCurveBytes = 128 * (MaxLineLength + 2);
constexpr char EndOfData = 0x1A;

// Reads text lines the way the old run-time library did, with a lone LF accepted as a line end.
class VelocityLineReader {
public:
    VelocityLineReader(int fd, const std::string& fileName) : fd_(fd), fileName_(fileName) {}

    // The next line's first 255 characters; empty once the data has ended. Reading stops, with
    // Exceeded() true, once more bytes than a curve can need have been read.
    std::string ReadLine()
    {
        std::string line;
        int c;
        while ((c = NextByte()) >= 0) {
            if (++consumed_ > MaxCurveBytes) {
                exceeded_ = true;
                return line;
            }
            if (c == '\r') {
                if (PeekByte() == '\n')
                    NextByte();
                return line;
            }
            if (c == '\n')
                return line;
            if (line.size() < MaxLineLength)
                line.push_back(static_cast<char>(c));
        }
        return line;
    }

    bool Exceeded() const { return exceeded_; }
    // No byte is left to read: the lines have ended.
    bool AtEnd() { return PeekByte() < 0; }

private:
    int PeekByte()
    {
        if (!Fill())
            return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    int NextByte()
    {
        const int c = PeekByte();
        if (c >= 0)
            ++pos_;
        return c;
    }
    bool Fill()
    {
        if (ended_)
            return false;
        if (pos_ < len_)
            return true;
        if (finalChunk_) {
            ended_ = true;
            return false;
        }
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            throw MakeInOutError(QT_TRANSLATE_NOOP("Platform", "Cannot read velocity file %1"), fileName_, errno);
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        // Everything from an end-of-data byte on is as if the file ended there.
        const std::string_view chunk(buffer_.data(), len_);
        if (const auto eod = chunk.find(EndOfData); eod != std::string_view::npos) {
            len_ = eod;
            finalChunk_ = true;
        }
        if (len_ == 0) {
            ended_ = true;
            return false;
        }
        return true;
    }

    int fd_;
    const std::string& fileName_;
    std::array<char, 4096> buffer_{};
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool finalChunk_ = false;  // the chunk was cut at an end-of-data byte: read no further
    bool ended_ = false;
    std::size_t consumed_ = 0;
    bool exceeded_ = false;
};

} // namespace

void LoadVelfile(const std::string& filename) { Vel = LoadVelocityTable(filename); }

TVelocityTable LoadVelocityTable(const std::string& filename)
{
    const RegularFileReader file(filename);
    if (file.NotRegular())
        throw EInOutError(FilledText(TranslatedText("Platform", "Cannot open velocity file %1: it is %2, not a file"),
                                     {"'" + filename + "'", TranslatedText("Platform", file.NotRegular())}),
                          file.Error());
    if (file.Fd() < 0)
        throw MakeInOutError(QT_TRANSLATE_NOOP("Platform", "Cannot open velocity file %1"), filename, file.Error());

    // Staged, so that a failure on any line leaves a table in use untouched.
    TVelocityTable staging;
    VelocityLineReader reader(file.Fd(), filename);
    for (std::size_t i = 0; i < staging.size(); ++i) {
        if (reader.AtEnd())
            throw EConvertError(CurveTooShortText(filename, i));
        std::string line = reader.ReadLine();
        // Some editors start a file with a byte order mark.
        if (i == 0 && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        // However long the number, its low 16 bits are kept.
        const std::optional<std::int16_t> value = reader.Exceeded() ? std::nullopt : TryStrToLow16(line);
        if (!value && line.empty())
            throw EConvertError(CurveLineEmptyText(filename, i + 1));
        if (!value)
            throw EConvertError(CurveLineNotANumberText(filename, i + 1, PrintableText(line)));
        staging[i] = *value;
    }
    // Empty lines may end the file; anything more is no curve of 128 entries.
    for (std::size_t i = staging.size(); !reader.AtEnd() && !reader.Exceeded();) {
        const std::string line = reader.ReadLine();
        ++i;
        if (line.find_first_not_of(" \t") != std::string::npos || reader.Exceeded())
            throw EConvertError(CurveTooLongText(filename, i, PrintableText(line)));
    }
    return staging;
}

std::string FormatVelocityTable(const TVelocityTable& table)
{
    std::string text;
    text.reserve(table.size() * 8);
    for (const std::int16_t entry : table) {
        std::array<char, 8> digits;
        const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), entry);
        text.append(digits.data(), end);
        text.append("\r\n");
    }
    return text;
}

void SaveVelfile(const std::string& filename) { SaveVelocityTable(filename, Vel); }

void SaveVelocityTable(const std::string& filename, const TVelocityTable& table)
{
    if (const char* kind = NotRegularFileKind(filename); kind && std::string_view(kind) != "a folder")
        throw EInOutError(FilledText(TranslatedText("Platform", "Cannot write velocity file %1: it is %2, not a file"),
                                     {"'" + filename + "'", TranslatedText("Platform", kind)}),
                          EINVAL);
    if (const std::error_code error = ReplaceFileAtomically(filename, FormatVelocityTable(table)))
        throw MakeInOutError(QT_TRANSLATE_NOOP("Platform", "Cannot write velocity file %1"), filename, error.value());
}
