#include "shell/CommandLine.h"

#include "shell/ProgramActions.h"

namespace {

struct Flag {
    const char* option;
    const QString& action;
};

const Flag kFlags[] = {
    {"--record", ProgramActions::kRecord}, {"--sync-clipboard", ProgramActions::kSyncClipboard},
    {"--show", ProgramActions::kShow},     {"--preferences", ProgramActions::kPreferences},
    {"--quit", ProgramActions::kQuit},
};

const Flag kCaptureModes[] = {
    {"area", ProgramActions::kCaptureArea},
    {"screen", ProgramActions::kCaptureScreen},
    {"window", ProgramActions::kCaptureWindow},
};

std::optional<QString> captureAction(const QString& mode) {
    for (const Flag& capture : kCaptureModes) {
        if (mode == QLatin1String(capture.option)) {
            return capture.action;
        }
    }
    return std::nullopt;
}

CommandLine withKind(CommandLine::Kind kind) {
    CommandLine line;
    line.kind = kind;
    return line;
}

CommandLine invalid(const QString& error) {
    CommandLine line = withKind(CommandLine::Kind::invalid);
    line.error = error;
    return line;
}

}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    // Asked for help or the version, the rest does not matter.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return withKind(Kind::help);
        }
        if (argument == QLatin1String("--version")) {
            return withKind(Kind::version);
        }
    }
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        std::optional<QString> action;
        if (argument == QLatin1String("--capture") ||
            argument.startsWith(QLatin1String("--capture="))) {
            QString mode;
            if (argument.contains(QLatin1Char('='))) {
                mode = argument.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                mode = arguments[++i];
            }
            action = captureAction(mode);
            if (!action) {
                return invalid(
                    mode.isEmpty()
                        ? QStringLiteral("--capture needs a mode: area, screen or window")
                        : QStringLiteral("unknown capture mode '%1' (area, screen or "
                                         "window)")
                              .arg(mode));
            }
        } else if (argument.startsWith(QLatin1Char('-'))) {
            for (const Flag& flag : kFlags) {
                if (argument == QLatin1String(flag.option)) {
                    action = flag.action;
                }
            }
            if (!action) {
                return invalid(QStringLiteral("unknown option '%1'").arg(argument));
            }
        } else {
            line.links.append(argument);
            continue;
        }
        if (line.action) {
            return invalid(QStringLiteral("one action at a time"));
        }
        line.action = action;
    }
    if (line.action && !line.links.isEmpty()) {
        return invalid(QStringLiteral("an action and a link cannot be given together"));
    }
    return line;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: tallyhand [OPTION | URL]\n"
        "Desktop client of the Quillnest personal cloud workspace.\n"
        "\n"
        "  URL                       a quillnest://auth/callback sign-in link to hand to the "
        "program\n"
        "  --capture area            select an area of the screen and upload it\n"
        "  --capture screen          upload the whole screen\n"
        "  --capture window          upload one window\n"
        "  --record                  start a screen recording, or stop and upload it\n"
        "  --sync-clipboard          upload the text on the clipboard\n"
        "  --show                    bring the main window to the front\n"
        "  --preferences             open the preferences window\n"
        "  --quit                    end the running program\n"
        "  --help                    show this help and exit\n"
        "  --version                 show the version and exit\n"
        "\n"
        "The running Tallyhand does the action (it is started first when none runs).\n"
        "Capturing, recording and syncing need a signed-in user.\n"
        "Exit status: 0 done, 1 the action could not run, 2 a wrong argument.\n");
}

QString CommandLine::commandFor(const QString& action) {
    for (const Flag& capture : kCaptureModes) {
        if (capture.action == action) {
            return QStringLiteral("tallyhand --capture ") + QLatin1String(capture.option);
        }
    }
    for (const Flag& flag : kFlags) {
        if (flag.action == action) {
            return QStringLiteral("tallyhand ") + QLatin1String(flag.option);
        }
    }
    return {};
}

QStringList CommandLine::message() const {
    if (action) {
        return {QStringLiteral("action"), *action};
    }
    return links;
}
