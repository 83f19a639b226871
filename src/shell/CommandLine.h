#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// What the program was started with:
//   tallyhand [URL]                            run, handing over a quillnest:// link
//   tallyhand --capture area|screen|window     one of the program's actions, done by the
//   tallyhand --record | --sync-clipboard      running program (started first when none runs)
//   tallyhand --show | --preferences | --quit
//   tallyhand --help | --version
struct CommandLine {
    enum class Kind { run, help, version, invalid };

    Kind kind = Kind::run;
    // run: the program action to perform, by name.
    std::optional<QString> action;
    // run: links handed to the program.
    QStringList links;
    // invalid: one line saying what is wrong.
    QString error;

    // `arguments` without the program's name.
    static CommandLine parse(const QStringList& arguments);

    // The text of --help.
    static QString usage();

    // The command that performs a program action: "tallyhand --capture area"; empty for a name
    // no option stands for.
    static QString commandFor(const QString& action);

    // What a later start sends the running program: ("action", name), the links, or nothing.
    QStringList message() const;
};
