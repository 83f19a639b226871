#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include "core/WireRecords.h"
#include "ui/RecordListModel.h"

class CodeEditorLike;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class TemplateRowDelegate;

// The templates page: an editor card that creates a template or edits the selected one, a
// search field and the list of templates with copy, edit and delete.
class TemplatesTabView : public QWidget {
    Q_OBJECT

public:
    static inline const QStringList languageOptions{
        QStringLiteral("javascript"), QStringLiteral("typescript"), QStringLiteral("python"),
        QStringLiteral("html"),       QStringLiteral("css"),        QStringLiteral("json"),
        QStringLiteral("markdown"),   QStringLiteral("text")};

    explicit TemplatesTabView(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The listed template with the selected id: present means edit mode.
    std::optional<SnippetItem> selectedSnippet() const;

    void resetDraft();
    void select(const SnippetItem& snippet);
    void setCategory(const QString& category);
    void setFormError(const std::optional<QString>& error);
    void setSaving(bool saving);
    void saveOrCreate();
    QCoro::Task<void> submit(QString shortcut, QString title, QString content);
    void copySnippet(const SnippetItem& snippet);
    void deleteSnippet();
    void showSnippets();
    void updateEditor();

    std::optional<QString> m_selectedSnippetId;
    QString m_category;
    bool m_saving = false;
    RecordListModel<SnippetItem> m_model;

    QLabel* m_heading;
    QLineEdit* m_shortcut;
    QLineEdit* m_title;
    QComboBox* m_language;
    CodeEditorLike* m_code;
    QLabel* m_formError;
    QPushButton* m_saveButton;
    QLineEdit* m_search;
    QStackedWidget* m_content;
    QListView* m_list;
    TemplateRowDelegate* m_delegate;
};
