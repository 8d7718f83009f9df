/*
 * Carries a key correction between memory and disk, leaving the grammar to ParseKeyCorrection and
 * FormatKeyCorrection. Loading takes in the whole text before parsing it, and saving formats the
 * whole text before the old file is touched.
 */
#include "velocity/KeyCorrectionFile.h"

#include "velocity/SmallTextFile.h"

#include "platform/files/RegularFile.h"
#include "platform/files/ReplaceFile.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Messages.h"

TKeyCorrection LoadKeyCorrectionFile(const std::string& filename)
{
    static constexpr TSmallFileTexts Texts{
        "KeyCorrection", QT_TRANSLATE_NOOP("KeyCorrection", "Cannot open key file %1: it is %2, not a file"),
        QT_TRANSLATE_NOOP("KeyCorrection", "Cannot open key file %1"), QT_TRANSLATE_NOOP("KeyCorrection", "Cannot read key file %1"),
        QT_TRANSLATE_NOOP("KeyCorrection", "'%1' is no key file: it is larger than %2 bytes")};
    const std::string text = ReadSmallTextFile(filename, MaxKeyFileBytes, Texts);
    const TKeyCorrectionText read = ParseKeyCorrection(text);
    if (!read.Keys)
        throw EConvertError(FilledText(TranslatedText("KeyCorrection", "'%1' is no key file: %2"), {filename, read.Why}));
    return *read.Keys;
}

void SaveKeyCorrectionFile(const std::string& filename, const TKeyCorrection& keys)
{
    // The kind is matched in its untranslated form; a folder passes on, and any error for it comes
    // from the replacement below.
    if (const char* kind = NotRegularFileKind(filename); kind && std::string_view(kind) != "a folder")
        throw EInOutError(FilledText(TranslatedText("KeyCorrection", "Cannot write key file %1: it is %2, not a file"),
                                     {"'" + filename + "'", TranslatedText("Platform", kind)}),
                          EINVAL);
    if (const std::error_code error = ReplaceFileAtomically(filename, FormatKeyCorrection(keys)))
        throw CannotAccessFile("KeyCorrection", QT_TRANSLATE_NOOP("KeyCorrection", "Cannot write key file %1"), filename, error.value());
}
