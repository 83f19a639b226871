/*
 * Turns the tool's argument list into a CommandLine: Help, a Capture request, or Invalid with a
 * one-line message for the user. parseCommandLine makes two passes. The first looks only for a
 * help flag. The second collects flags, the --from image and plain paths, and then a series of
 * checks rejects combinations that do not fit together. usageText is the matching help text and
 * has to stay in step with the flags the parser accepts.
 */
#include "CommandLine.h"

namespace screencapture {

namespace {

// Only the message needs setting: action keeps its default, Invalid.
CommandLine invalid(const QString& error) {
    CommandLine result;
    result.error = error;
    return result;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    // A request for help is answered whatever else stands on the line.
    const qsizetype optionsEnd = arguments.indexOf(QLatin1String("--"));
    // Only the arguments before a "--" count here, so "-- -h" names a file instead of asking for
    // help.
    for (const QString& argument :
         arguments.first(optionsEnd < 0 ? arguments.size() : optionsEnd)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            CommandLine help;
            help.action = CommandLine::Action::Help;
            return help;
        }
    }

    bool area = false;
    bool window = false;
    bool clipboard = false;
    bool silent = false;
    bool optionsEnded = false;
    QStringList paths;
    QString image;

    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        // --from is tested ahead of the dash test, so its value is taken even when it starts with
        // '-'. After "--" the word is just a path.
        if (!optionsEnded && argument == QLatin1String("--from")) {
            if (index + 1 >= arguments.size() || arguments[index + 1].isEmpty()) {
                return invalid(QStringLiteral("--from needs the path of an image"));
            }
            image = arguments[++index];
            continue;
        }
        // After "--", words without a leading dash and a lone "-" are all paths. They are gathered
        // so that too many or too few can be reported below.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument.size() == 1) {
            paths.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument.startsWith(QLatin1String("--"))) {
            return invalid(QStringLiteral("unknown option %1").arg(argument));
        } else {
            // Grouped flags are read one letter at a time: "-ic" sets area and clipboard. Any
            // letter not listed rejects the whole line.
            for (const QChar flag : argument.mid(1)) {
                switch (flag.unicode()) {
                    case 'i':
                        area = true;
                        break;
                    case 'w':
                        window = true;
                        break;
                    case 'c':
                        clipboard = true;
                        break;
                    case 'x':
                        silent = true;
                        break;
                    case 'o':  // no window shadow: shadows are never part of the capture
                        break;
                    default:
                        return invalid(QStringLiteral("unknown option -%1").arg(flag));
                }
            }
        }
    }

    // The checks run in this order and the first that fails gives the message; for example, "-c a
    // b" reports the two paths, not the clash with -c.
    if (paths.size() > 1) {
        return invalid(QStringLiteral("more than one file path given (%1)")
                           .arg(paths.join(QLatin1String(", "))));
    }
    if (clipboard && !paths.isEmpty()) {
        return invalid(QStringLiteral("-c puts the PNG on the clipboard; give no file path"));
    }
    if (!clipboard && paths.isEmpty()) {
        return invalid(QStringLiteral("give a file path for the PNG, or -c for the clipboard"));
    }
    if (!paths.isEmpty() && paths.first().isEmpty()) {
        return invalid(QStringLiteral("the file path is empty"));
    }
    // --from only serves an area written to a file, so it needs -i and rejects -w and -c.
    if (!image.isEmpty() && (!area || window || clipboard)) {
        return invalid(QStringLiteral("--from picks an area into a file: give -i and PATH"));
    }

    CommandLine result;
    result.action = CommandLine::Action::Capture;
    // -w wins over -i when both are given, so "-iw" picks a window. With neither flag the whole
    // desktop is taken.
    result.request.mode = window ? CaptureMode::Window
                          : area ? CaptureMode::Area
                                 : CaptureMode::FullScreen;
    result.request.toClipboard = clipboard;
    if (!paths.isEmpty()) {
        result.request.path = paths.first();
    }
    result.request.image = image;
    result.request.silent = silent;
    return result;
}

QString usageText() {
    return QStringLiteral(
        "Usage: tallyhand-screencapture [-i | -w] [-x] [-o] (-c | PATH)\n"
        "       tallyhand-screencapture -i --from IMAGE PATH\n"
        "Takes a screenshot of the X desktop as a PNG.\n"
        "\n"
        "  -i          select an area with the mouse\n"
        "  --from IMAGE  select the area on IMAGE (shown over every screen) instead of the\n"
        "              X desktop; works on any desktop session, Wayland too\n"
        "  -w          pick a window with the mouse\n"
        "  -c          put the PNG on the clipboard instead of writing PATH\n"
        "  -x          silent: no shutter sound (area and window captures make one)\n"
        "  -o          leave out window shadows (accepted; shadows are never captured)\n"
        "  -h, --help  show this help\n"
        "\n"
        "Without -i or -w the whole desktop (all screens) is captured.\n"
        "While selecting, Esc or a right click cancels.\n"
        "Exit status: 0 captured, 1 cancelled, 2 bad arguments, 3 failure.\n");
}

}  // namespace screencapture
