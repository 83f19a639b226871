/*
 * Holds the signed-in user, six item lists and a status line as Qt properties, each with a getter
 * returning a const reference, a setter and a change signal. Setters go through assign, which
 * overwrites the member and then emits; edit functions go through modify, which runs a caller's
 * callable on the live list and then emits. There is one instance, reached through shared(); the
 * constructor is private, so no other can be made. Getters hand out references into the store, so
 * a later set or edit changes what the holder sees.
 */
#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include "core/WireRecords.h"

// The shared store of everything the services load and the one-line status of the last
// user-visible outcome. Every assignment notifies, also of an unchanged value, and so does every
// in-place edit of a list (`edit...`), exactly once.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<UserInfo> user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QList<CaptureItem> recentCaptures READ recentCaptures WRITE setRecentCaptures NOTIFY
                   recentCapturesChanged)
    Q_PROPERTY(QList<ClipboardItem> clipboardEntries READ clipboardEntries WRITE setClipboardEntries
                   NOTIFY clipboardEntriesChanged)
    Q_PROPERTY(QList<NoteItem> notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(QList<SnippetItem> snippets READ snippets WRITE setSnippets NOTIFY snippetsChanged)
    Q_PROPERTY(QList<FileListEntry> fileEntries READ fileEntries WRITE setFileEntries NOTIFY
                   fileEntriesChanged)
    Q_PROPERTY(QList<ShareItem> shares READ shares WRITE setShares NOTIFY sharesChanged)
    Q_PROPERTY(std::optional<QString> statusMessage READ statusMessage WRITE setStatusMessage NOTIFY
                   statusMessageChanged)

public:
    // Returns the one instance, created on the first call and never destroyed.
    static AppState& shared();

    // Each getter returns a reference to the stored member, not a snapshot; it reflects every
    // later set or edit.
    const std::optional<UserInfo>& user() const { return m_user; }
    const QList<CaptureItem>& recentCaptures() const { return m_recentCaptures; }
    const QList<ClipboardItem>& clipboardEntries() const { return m_clipboardEntries; }
    const QList<NoteItem>& notes() const { return m_notes; }
    const QList<SnippetItem>& snippets() const { return m_snippets; }
    const QList<FileListEntry>& fileEntries() const { return m_fileEntries; }
    const QList<ShareItem>& shares() const { return m_shares; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }

    // Each setter takes its value by value and moves it into the member, so a caller passing a
    // temporary avoids a copy. The signal fires only after the new value is in place, so a
    // connected slot reading the getter sees it.
    void setUser(std::optional<UserInfo> user) {
        assign(m_user, std::move(user), &AppState::userChanged);
    }
    void setRecentCaptures(QList<CaptureItem> items) {
        assign(m_recentCaptures, std::move(items), &AppState::recentCapturesChanged);
    }
    void setClipboardEntries(QList<ClipboardItem> items) {
        assign(m_clipboardEntries, std::move(items), &AppState::clipboardEntriesChanged);
    }
    void setNotes(QList<NoteItem> items) {
        assign(m_notes, std::move(items), &AppState::notesChanged);
    }
    void setSnippets(QList<SnippetItem> items) {
        assign(m_snippets, std::move(items), &AppState::snippetsChanged);
    }
    void setFileEntries(QList<FileListEntry> items) {
        assign(m_fileEntries, std::move(items), &AppState::fileEntriesChanged);
    }
    void setShares(QList<ShareItem> items) {
        assign(m_shares, std::move(items), &AppState::sharesChanged);
    }
    void setStatusMessage(std::optional<QString> message) {
        assign(m_statusMessage, std::move(message), &AppState::statusMessageChanged);
    }

    // Forgets everything loaded for the signed-in user: the user and every list.
    void clearUserData() {
        // The status message is not cleared here. Each setter emits its own signal, seven in all,
        // in this order.
        setUser(std::nullopt);
        setRecentCaptures({});
        setClipboardEntries({});
        setNotes({});
        setSnippets({});
        setFileEntries({});
        setShares({});
    }

    // In-place edits (insert, remove, replace): `edit(list)` gets the list to change and
    // observers hear of it once afterwards.
    template <typename Edit>
    void editRecentCaptures(Edit edit) {
        // The callable gets a non-const reference to the member and its changes are kept. The
        // signal follows even when it changed nothing; if the callable throws, no signal is
        // emitted.
        modify(m_recentCaptures, edit, &AppState::recentCapturesChanged);
    }
    template <typename Edit>
    void editClipboardEntries(Edit edit) {
        modify(m_clipboardEntries, edit, &AppState::clipboardEntriesChanged);
    }
    template <typename Edit>
    void editNotes(Edit edit) {
        modify(m_notes, edit, &AppState::notesChanged);
    }
    template <typename Edit>
    void editSnippets(Edit edit) {
        modify(m_snippets, edit, &AppState::snippetsChanged);
    }
    template <typename Edit>
    void editFileEntries(Edit edit) {
        modify(m_fileEntries, edit, &AppState::fileEntriesChanged);
    }
    template <typename Edit>
    void editShares(Edit edit) {
        modify(m_shares, edit, &AppState::sharesChanged);
    }

Q_SIGNALS:
    // Signals carry no arguments: an observer reads the new value through the matching getter.
    void userChanged();
    void recentCapturesChanged();
    void clipboardEntriesChanged();
    void notesChanged();
    void snippetsChanged();
    void fileEntriesChanged();
    void sharesChanged();
    void statusMessageChanged();

private:
    AppState() = default;

    template <typename Value>
    void assign(Value& slot, Value value, void (AppState::*notify)()) {
        slot = std::move(value);
        Q_EMIT(this->*notify)();
    }

    template <typename List, typename Edit>
    void modify(List& list, Edit& edit, void (AppState::*notify)()) {
        edit(list);
        Q_EMIT(this->*notify)();
    }

    // The optional members start as nullopt and every list starts empty.
    std::optional<UserInfo> m_user;
    QList<CaptureItem> m_recentCaptures;
    QList<ClipboardItem> m_clipboardEntries;
    QList<NoteItem> m_notes;
    QList<SnippetItem> m_snippets;
    QList<FileListEntry> m_fileEntries;
    QList<ShareItem> m_shares;
    std::optional<QString> m_statusMessage;
};
