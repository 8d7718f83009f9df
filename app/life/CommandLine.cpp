/*
 * Scans the whole line before answering: the loop only records which options it saw, and help or
 * version text is written once every argument has been accepted. The first unknown word ends the
 * scan with a message on the error stream. The caller goes on with start-up only when the returned
 * optional is empty.
 */
#include "app/life/CommandLine.h"

#include "platform/sysutils/StrToInt.h"

#include <string_view>

namespace {

// Written with fputs, not used as a printf format, so a percent sign here needs no doubling. The
// option names and exit status 2 must be kept in step with AnswerCommandLine by hand.
constexpr const char* Usage = R"(Usage: tapbox [--help | --version]

Keyshaper passes every MIDI message from one input to one output and rewrites the velocity of
each note-on through a curve that you draw, load and save. The devices, the mode and the curve
are chosen in its window and kept in its settings.

Options:
  -h, --help     show this help and end
  -V, --version  show the version and end

Environment:
  KEYSHAPER_MIDI       the MIDI system: jack, alsa or virtual (unset: JACK when a server runs,
                       else the ALSA sequencer, else virtual loopback cables)
  XDG_CONFIG_HOME      the folder that holds keyshaper/Kshape.ini (default ~/.config)
  KEYSHAPER_DATA       the folder with the shipped curves and the help page
  JACK_DEFAULT_SERVER  the JACK server to join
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

Exit status: 0 at a normal end, 1 when it cannot start or its settings cannot be written,
2 for a wrong command line.
See tapbox(1).
)";

} // namespace

std::optional<int> AnswerCommandLine(std::span<char* const> arguments, std::FILE* out, std::FILE* errors)
{
    bool help = false, version = false;
    // Element 0 is by convention the program's name; with nothing after it the loop is skipped and
    // the result is nullopt.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // A string_view must not be built from a null pointer, so a null entry counts as an empty
        // argument and is refused below.
        const std::string_view argument = arguments[i] ? arguments[i] : "";
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version" || argument == "-V") {
            version = true;
        } else {
            const char* what = argument.starts_with('-') ? "unknown option" : "unexpected argument";
            // Shown with its control characters escaped: an argument must not drive the terminal.
            std::fprintf(errors, "tapbox: %s '%s'\nTry 'tapbox --help' for what it takes.\n", what,
                         PrintableText(argument).c_str());
            // Leaves at once even if an option was already accepted: "tapbox --help x" prints no
            // help and gives 2.
            return 2;
        }
    }
    // With both options given, help wins in either order.
    if (help)
        std::fputs(Usage, out);
    else if (version)
        std::fprintf(out, "tapbox (Keyshaper) %s\n", KS_VERSION);
    if (help || version)
        return 0;
    return std::nullopt;
}
