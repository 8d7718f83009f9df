/*
 * Settles what the command line asks for before the program starts. AnswerCommandLine goes through
 * the arguments first, stopping with status 2 at one it does not take, and only then acts on what
 * it gathered: help goes before version, and version before an import. Import works out the
 * target's name, refuses one that is taken, converts the file and hands its status back as the
 * answer. Only an empty result lets the program start.
 */
#include "app/life/CommandLine.h"

#include "platform/sysutils/Exception.h"
#include "platform/sysutils/StrToInt.h"
#include "velocity/CurveInterchange.h"
#include "velocity/VelocityFile.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr const char* Usage = R"(Usage: tapbox [--help | --version | --import FILE]

Keyshaper passes every MIDI message from one input to one output and rewrites the velocity of
each note-on through a curve that you draw, load and save. The devices, the mode and the curve
are chosen in its window and kept in its settings.

Options:
  -h, --help     show this help and end
  -V, --version  show the version and end
  --import FILE  turn a curve in another tool's form into a curve file beside it and end:
                 a point list, "Velocity = [0, 16, 48, 83, 127; 3, 29, 64, 96, 127]"
                 (the velocities played, then what they become), or an SFZ file's
                 amp_velcurve_N lines; FILE.txt gives FILE.vel

Environment:
  KEYSHAPER_MIDI       the MIDI system: jack, alsa or virtual (unset: JACK when a server runs,
                       else the ALSA sequencer, else virtual loopback cables)
  XDG_CONFIG_HOME      the folder that holds keyshaper/Kshape.ini (default ~/.config)
  KEYSHAPER_DATA       the folder with the shipped curves and the help page
  JACK_DEFAULT_SERVER  the JACK server to join
  NSM_URL              a session server (New Session Manager): tapbox keeps everything in the
                       folder it is opened with and names its JACK client after it
  DISPLAY, WAYLAND_DISPLAY
                       without either (or when the one named cannot be opened), tapbox runs
                       without a window on the saved settings;
                       SIGINT (Ctrl+C), SIGTERM or SIGHUP end it
  LC_ALL, LC_MESSAGES, LANG
                       the language of the messages (English, or Japanese under ja_*)

Files:
  $XDG_CONFIG_HOME/keyshaper/Kshape.ini   the settings, written when tapbox ends
  *.vel                                   curves: 128 lines, one number each
  <prefix>/share/keyshaper/               the default and sample curves and the help page

Exit status: 0 at a normal end, 1 when it cannot start or its settings cannot be written (or
an import fails), 2 for a wrong command line.
See tapbox(1).
)";

// The curve file an import writes: beside the file, with its name and the curves' extension.
std::filesystem::path ImportedCurveFile(const std::filesystem::path& from)
{
    std::filesystem::path to = from;
    // Only the last extension is replaced, so take.1.txt gives take.1.vel; a name without one
    // gains it, so take gives take.vel.
    return to.replace_extension(".vel");
}

int Import(const std::string& from, std::FILE* out, std::FILE* errors)
{
    const std::filesystem::path to = ImportedCurveFile(from);
    const std::string shownFrom = PrintableText(from), shownTo = PrintableText(to.string());
    // Such a file would be its own target. This is tested before the target's existence, or the
    // message would ask to move the file away. The comparison minds case: loud.VEL passes and gets
    // the target loud.vel.
    if (std::filesystem::path(from).extension() == ".vel") {
        std::fprintf(errors, "tapbox: '%s' is a curve file already: load it in the window\n", shownFrom.c_str());
        return 1;
    }
    // symlink_status does not follow links, so even a link that points nowhere counts as taken.
    // The error_code form does not throw, which matters outside the try below; a status that
    // cannot be read counts as not there, and the save is attempted.
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ignored))) {
        std::fprintf(errors, "tapbox: '%s' exists: move it away, or import a copy under another name\n", shownTo.c_str());
        return 1;
    }
    try {
        // The source is converted in full before the save is entered, so a file that cannot be
        // read as a curve leaves no target behind.
        SaveVelocityTable(to.string(), ImportCurveFile(from));
    } catch (const std::exception& e) {
        std::fprintf(errors, "tapbox: %s\n", PrintableText(e.what()).c_str());
        return 1;
    }
    std::fprintf(out, "tapbox: wrote '%s'\n", shownTo.c_str());
    return 0;
}

} // namespace

std::optional<int> AnswerCommandLine(std::span<char* const> arguments, std::FILE* out, std::FILE* errors)
{
    bool help = false, version = false;
    std::optional<std::string> importFrom;
    // Starts at 1 to pass over the program's own name. Help and version are only noted here, so a
    // wrong argument after --help still ends with 2 and no help is printed.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i] ? arguments[i] : "";
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version" || argument == "-V") {
            version = true;
        } else if (argument == "--import" || argument.starts_with("--import=")) {
            const bool joined = argument.starts_with("--import=");
            if (!joined && (i + 1 >= arguments.size() || !arguments[i + 1])) {
                std::fprintf(errors, "tapbox: --import needs the file to import\nTry 'tapbox --help' for what it takes.\n");
                return 2;
            }
            // The 9 is the length of "--import=", so --import=a.txt leaves a.txt. In the two-word
            // form ++i takes the file name, so the loop does not judge it as an option even when
            // it begins with a dash. A later --import replaces an earlier one.
            importFrom = joined ? std::string(argument.substr(9)) : std::string(arguments[++i]);
        } else {
            const char* what = argument.starts_with('-') ? "unknown option" : "unexpected argument";
            // Shown with its control characters escaped: an argument must not drive the terminal.
            std::fprintf(errors, "tapbox: %s '%s'\nTry 'tapbox --help' for what it takes.\n", what,
                         PrintableText(argument).c_str());
            return 2;
        }
    }
    if (help)
        std::fputs(Usage, out);
    else if (version)
        std::fprintf(out, "tapbox (Keyshaper) %s\n", KS_VERSION);
    if (help || version)
        return 0;
    if (importFrom)
        return Import(*importFrom, out, errors);
    return std::nullopt;
}
