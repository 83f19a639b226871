/*
 * Checks that AppState's setters emit their change signal on every call, even when the new value
 * equals the old one. Also checks that editNotes lets a caller change the note list in place, with
 * a single notesChanged emitted after the edit, so observers see the finished list.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/AppState.h"

namespace {

// Builds a minimal note with the given id; the tests compare only ids, so the other fields hold
// fixed placeholders.
NoteItem note(const QString& id) {
    return {id, QStringLiteral("t"), {}, false, {}, {}, {}};
}

TEST(AppState, EveryAssignmentNotifiesEvenWhenUnchanged) {
    AppState& state = AppState::shared();
    QSignalSpy notes(&state, &AppState::notesChanged);
    QSignalSpy status(&state, &AppState::statusMessageChanged);
    QSignalSpy user(&state, &AppState::userChanged);

    // Both calls pass an equal list, so the second emission shows the setter does not compare
    // before signalling.
    state.setNotes({note(QStringLiteral("a"))});
    state.setNotes({note(QStringLiteral("a"))});
    EXPECT_EQ(notes.count(), 2);

    state.setStatusMessage(QStringLiteral("Failed to load notes"));
    state.setStatusMessage(QStringLiteral("Note saved"));
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(state.statusMessage(), std::optional<QString>(QStringLiteral("Note saved")));

    state.setUser(std::nullopt);
    state.setUser(std::nullopt);
    EXPECT_EQ(user.count(), 2);
}

TEST(AppState, InPlaceEditNotifiesOnceAfterTheChange) {
    AppState& state = AppState::shared();
    state.setNotes({note(QStringLiteral("a")), note(QStringLiteral("b"))});
    QSignalSpy notes(&state, &AppState::notesChanged);
    // Starts at -1 so that a handler which never ran cannot pass as a list size of zero.
    qsizetype seenByObserver = -1;
    QObject::connect(&state, &AppState::notesChanged, &state,
                     [&] { seenByObserver = state.notes().size(); });

    state.editNotes([](QList<NoteItem>& list) {
        list.removeFirst();
        list.append(note(QStringLiteral("c")));
        list.append(note(QStringLiteral("d")));
    });

    EXPECT_EQ(notes.count(), 1);
    // Two notes, one removed and two appended, gives 3. The handler saw that size, so the signal
    // came after the lambda returned and not once per change.
    EXPECT_EQ(seenByObserver, 3);
    EXPECT_EQ(state.notes().first().id, QStringLiteral("b"));
}

}  // namespace
