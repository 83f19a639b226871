#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// What the program was started with:
//   tallyhand [URL]                            run, handing over a quillnest:// link
//   tallyhand --capture area|screen|window     one of the program's actions, done by the
//   tallyhand --record | --sync-clipboard      running program (started first when none runs)
//   tallyhand --show | --preferences | --quit
//   tallyhand --drop FILE...                   files handed to the running program (started
//   tallyhand --upload FILE... [--folder ID]   first when none runs): drops, or cloud files
//   tallyhand --help | --version
struct CommandLine {
    enum class Kind { run, help, version, invalid };

    // Files for the running program to upload, one after another.
    struct Sending {
        enum class To { drops, files };
        To to = To::drops;
        // As given; absolute once `keepReadableFiles` has looked at them.
        QStringList paths;
        // files: the folder they go into; none: the root.
        std::optional<QString> folderId;

        bool operator==(const Sending&) const = default;
    };

    Kind kind = Kind::run;
    // run: the program action to perform, by name.
    std::optional<QString> action;
    // run: links handed to the program.
    QStringList links;
    // run: files handed to the program.
    std::optional<Sending> sending;
    // invalid: one line saying what is wrong.
    QString error;

    // `arguments` without the program's name.
    static CommandLine parse(const QStringList& arguments);

    // The text of --help.
    static QString usage();

    // The command that performs a program action: "tallyhand --capture area"; empty for a name
    // no option stands for.
    static QString commandFor(const QString& action);

    // Makes the files to send absolute (a relative one is taken from `workingFolder`: the
    // running program has a folder of its own) and leaves out those that cannot be read,
    // yielding one line for each: "cannot read FILE: reason".
    QStringList keepReadableFiles(const QString& workingFolder);

    // What a later start sends the running program: ("action", name), ("drop", files...),
    // ("upload", ["folder=ID",] files...), the links, or nothing.
    QStringList message() const;
    // The files a message hands over; none for a message of another kind.
    static std::optional<Sending> sendingFrom(const QStringList& message);
};
