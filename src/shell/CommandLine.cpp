/*
 * Parses the program's arguments into one CommandLine: help, version, at most one action, files to
 * send, or links. It also converts that result to and from the list of lines a later start sends
 * to the running program. parse checks how the arguments combine, keepReadableFiles resolves the
 * paths against the working folder and filters them, and message serialises the result. On the
 * receiving side, sendingFrom rebuilds a Sending from such a message and keeps only absolute
 * paths, so keepReadableFiles must run before message for relative paths to arrive.
 */
#include "shell/CommandLine.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "shell/ProgramActions.h"

namespace {

// Pairs an option's spelling with the ProgramActions name it maps to; the action refers to that
// constant rather than holding a copy.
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

// A linear search over the modes; an empty or unknown mode yields nullopt, which parse turns into
// its error message.
std::optional<QString> captureAction(const QString& mode) {
    for (const Flag& capture : kCaptureModes) {
        if (mode == QLatin1String(capture.option)) {
            return capture.action;
        }
    }
    return std::nullopt;
}

// The first line of the message that hands files over, and the line naming the folder.
const QString kDropMessage = QStringLiteral("drop");
const QString kUploadMessage = QStringLiteral("upload");
const QString kFolderLine = QStringLiteral("folder=");

QString sendingOption(CommandLine::Sending::To to) {
    return to == CommandLine::Sending::To::drops ? QStringLiteral("--drop")
                                                 : QStringLiteral("--upload");
}

// The value of "--name value" or "--name=value"; empty when there is none.
QString optionValue(const QStringList& arguments, qsizetype& i) {
    const QString& argument = arguments[i];
    if (argument.contains(QLatin1Char('='))) {
        return argument.section(QLatin1Char('='), 1);
    }
    return i + 1 < arguments.size() ? arguments[++i] : QString();
}

// Accepts "--folder" and "--folder=x" but not a longer option such as "--folderx".
bool isOption(const QString& argument, QLatin1String name) {
    return argument == name || (argument.startsWith(name) && argument.size() > name.size() &&
                                argument[name.size()] == QLatin1Char('='));
}

// Why the file cannot be sent; nullopt when it can.
std::optional<QString> unreadable(const QString& path) {
    // The message to the running program has one file a line.
    if (path.contains(QLatin1Char('\n'))) {
        // This check comes first because the message to the running program puts one path on each
        // line.
        return QStringLiteral("its name has a line break");
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        return QStringLiteral("it is a folder");
    }
    // A pipe or a device would never end.
    if (info.exists() && !info.isFile()) {
        // A path that does not exist passes this check; the open below then fails and supplies the
        // system's error text.
        return QStringLiteral("not a regular file");
    }
    QFile file(path);
    // Opening the file, rather than only inspecting it, also catches missing read permission.
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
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

// "--help" or "--version" anywhere wins even over an invalid argument, so "--bogus --help" gives
// help.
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
    std::optional<QString> folderId;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Arguments without a leading dash, and everything after "--", are collected as links;
        // with --drop or --upload they later become the files to send.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-'))) {
            line.links.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;  // a file whose name starts with "-" follows
            continue;
        }
        if (isOption(argument, QLatin1String("--folder"))) {
            folderId = optionValue(arguments, i);
            // A trailing "--folder" with nothing after it, or "--folder=", yields an empty id and
            // is rejected.
            if (folderId->isEmpty()) {
                return invalid(QStringLiteral("--folder needs a folder id"));
            }
            continue;
        }
        std::optional<QString> action;
        std::optional<Sending> sending;
        if (isOption(argument, QLatin1String("--capture"))) {
            const QString mode = optionValue(arguments, i);
            action = captureAction(mode);
            if (!action) {
                return invalid(
                    mode.isEmpty()
                        ? QStringLiteral("--capture needs a mode: area, screen or window")
                        : QStringLiteral("unknown capture mode '%1' (area, screen or "
                                         "window)")
                              .arg(mode));
            }
        } else if (argument == QLatin1String("--drop")) {
            sending = Sending{.to = Sending::To::drops, .paths = {}, .folderId = std::nullopt};
        } else if (argument == QLatin1String("--upload")) {
            sending = Sending{.to = Sending::To::files, .paths = {}, .folderId = std::nullopt};
        } else {
            for (const Flag& flag : kFlags) {
                if (argument == QLatin1String(flag.option)) {
                    action = flag.action;
                }
            }
            if (!action) {
                return invalid(QStringLiteral("unknown option '%1'").arg(argument));
            }
        }
        // A second action or sending option is refused; --folder never reaches this check because
        // it continues earlier.
        if (line.action || line.sending) {
            return invalid(QStringLiteral("one action at a time"));
        }
        line.action = action;
        line.sending = sending;
    }
    // --folder is refused alone or with --drop; only --upload takes a target folder.
    if (folderId && (!line.sending || line.sending->to != Sending::To::files)) {
        return invalid(QStringLiteral("--folder goes with --upload"));
    }
    if (line.sending) {
        // Every other argument is a file to send.
        if (line.links.isEmpty()) {
            // For example, "--drop" alone gives "--drop needs at least one file".
            return invalid(sendingOption(line.sending->to) +
                           QStringLiteral(" needs at least one file"));
        }
        // The links move into the paths, leaving links empty so that the check below passes for a
        // sending.
        line.sending->paths = std::exchange(line.links, {});
        line.sending->folderId = folderId;
    }
    if (line.action && !line.links.isEmpty()) {
        return invalid(QStringLiteral("an action and a link cannot be given together"));
    }
    return line;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: tallyhand [OPTION | URL]\n"
        "       tallyhand --drop FILE...\n"
        "       tallyhand --upload FILE... [--folder ID]\n"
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
        "  --drop FILE...            upload the files as drops, to pick up on another device\n"
        "  --upload FILE...          upload the files into the cloud files' top folder\n"
        "  --folder ID               with --upload: into the folder with this id instead\n"
        "  --help                    show this help and exit\n"
        "  --version                 show the version and where the helpers were found, and exit\n"
        "\n"
        "The running Tallyhand does the action (it is started first when none runs).\n"
        "Capturing, recording, syncing and sending files need a signed-in user.\n"
        "Exit status: 0 done (files: handed to the program), 1 the action could not run or a\n"
        "file could not be read (the others are still sent), 2 a wrong argument.\n");
}

// Reverse lookup of the tables above; any action that has no option yields an empty string.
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

// Each path is made absolute against workingFolder and cleaned, so "a/../b.png" in /home/u becomes
// /home/u/b.png. Problems quote the name as it was given. Unreadable files are dropped, which can
// leave no paths at all; the caller decides what that means.
QStringList CommandLine::keepReadableFiles(const QString& workingFolder) {
    QStringList problems;
    if (!sending) {
        return problems;
    }
    const QDir folder(workingFolder);
    QStringList readable;
    for (const QString& given : std::as_const(sending->paths)) {
        const QString path = QDir::cleanPath(folder.absoluteFilePath(given));
        if (const std::optional<QString> reason = unreadable(path)) {
            problems.append(QStringLiteral("cannot read %1: %2").arg(given, *reason));
        } else {
            readable.append(path);
        }
    }
    sending->paths = readable;
    return problems;
}

// An action becomes ["action", name]; an upload becomes ["upload", "folder=ID", paths...], where
// the folder line appears only when an id is set. Otherwise the links are returned as they are,
// possibly none.
QStringList CommandLine::message() const {
    if (action) {
        return {QStringLiteral("action"), *action};
    }
    if (sending) {
        QStringList lines{sending->to == Sending::To::drops ? kDropMessage : kUploadMessage};
        if (sending->folderId) {
            lines.append(kFolderLine + *sending->folderId);
        }
        return lines + sending->paths;
    }
    return links;
}

std::optional<CommandLine::Sending> CommandLine::sendingFrom(const QStringList& message) {
    Sending sending;
    // value(0) yields an empty string for an empty message, which then matches neither keyword and
    // gives nullopt.
    if (message.value(0) == kUploadMessage) {
        sending.to = Sending::To::files;
    } else if (message.value(0) != kDropMessage) {
        return std::nullopt;
    }
    for (const QString& line : message.mid(1)) {
        // "folder=" counts only for uploads; in a drop message such a line is not an absolute path
        // and is ignored.
        if (sending.to == Sending::To::files && line.startsWith(kFolderLine)) {
            sending.folderId = line.mid(kFolderLine.size());
        } else if (QDir::isAbsolutePath(line)) {
            // Our working folder is not the sender's: only absolute paths mean the same here.
            sending.paths.append(line);
        }
    }
    return sending;
}
