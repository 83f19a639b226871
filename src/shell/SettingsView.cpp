/*
 * Builds the preferences window at a fixed size, with four tabs. Each tab is a scrolling form of
 * titled cards made by FormSection, whose looks come from the style rules keyed on the cards'
 * dynamic properties. The constructor builds every tab first, then connects signals and calls
 * `showTheme` and `rebuildAccount`, because both use widgets that the tab builders store in
 * members. The theme picker, the dark-mode switch and the accent grid follow ThemeManager. The
 * shortcuts section is rebuilt when the desktop's shortcuts change, and the account tab is rebuilt
 * when sign-in or the user changes.
 */
#include "shell/SettingsView.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "account/AuthService.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/DesktopShortcuts.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "shell/CommandLine.h"
#include "shell/GlobalShortcuts.h"
#include "shell/SettingsControls.h"
#include "ui/AccentDot.h"
#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/PillButton.h"
#include "ui/SegmentedControl.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"
#include "ui/ToggleSwitch.h"
#include "ui/Typography.h"

namespace {

// Minimum width of one accent column; it also sets how many columns fit in a row.
constexpr int kAccentColumnWidth = 40;

// The grouped form look: sections as rounded cards.
const QString kFormRules = QStringLiteral(
    "QFrame[formSection=\"true\"] { background-color: palette(base);"
    " border: 1px solid palette(mid); border-radius: 8px; }"
    " QFrame[formSection=\"true\"] QLabel { background: transparent; border: none; }"
    " QFrame[formSeparator=\"true\"] { background-color: palette(mid); border: none; }");

// A titled card of rows, one control per row, with thin lines between the rows.
class FormSection {
public:
    // With an empty title no header is added, as for the untitled sign-in and sign-out cards. The
    // card is parented to the widget that holds `form`.
    FormSection(const QString& title, QVBoxLayout* form) {
        QWidget* parent = form->parentWidget();
        if (!title.isEmpty()) {
            auto* header = ThemeStyle::muted(new QLabel(title, parent));
            QFont font = Typography::font(TextStyle::caption);
            font.setWeight(QFont::DemiBold);
            header->setFont(font);
            header->setContentsMargins(4, 0, 0, 0);
            form->addWidget(header);
        }
        m_card = new QFrame(parent);
        m_card->setProperty("formSection", true);
        m_rows = new QVBoxLayout(m_card);
        m_rows->setContentsMargins(12, 4, 12, 4);
        m_rows->setSpacing(0);
        form->addWidget(m_card);
    }

    QWidget* card() const { return m_card; }

    void add(QWidget* row) {
        // A separator goes before every row except the first: three rows get two lines. The count
        // includes earlier separators, which does not change this test.
        if (m_rows->count() > 0) {
            auto* line = new QFrame(m_card);
            line->setProperty("formSeparator", true);
            line->setFixedHeight(1);
            m_rows->addWidget(line);
        }
        // A minimum of 34 keeps rows of short labels as tall as rows holding a switch.
        row->setMinimumHeight(34);
        m_rows->addWidget(row);
    }

    void addRow(const QString& title, QWidget* control) {
        add(SettingsControls::row(title, control, m_card));
    }

private:
    QFrame* m_card;
    QVBoxLayout* m_rows;
};

// A tab page: a scrolling column of sections.
QVBoxLayout* formPage(QWidget** page) {
    auto* scroller = new QScrollArea;
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(14, 12, 14, 12);
    form->setSpacing(6);
    scroller->setWidget(content);
    *page = scroller;
    return form;
}

void addSwitchRow(FormSection& section, const SettingsControls::SwitchSetting& setting) {
    section.addRow(setting.title, SettingsControls::boundSwitch(setting, section.card()));
}

// A part of a form whose content is built anew when what it shows changes: its layout.
QVBoxLayout* rebuiltPart(QVBoxLayout* form, const QString& objectName) {
    // Everything that gets rebuilt goes into this holder's layout, so `clear` on that layout
    // leaves the rest of the form alone.
    auto* holder = new QWidget(form->parentWidget());
    holder->setObjectName(objectName);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    form->addWidget(holder);
    return layout;
}

// What a shortcut does, the command to bind for it under that, and a button that copies it.
QWidget* commandRow(const QString& description, const QString& command, const QString& id,
                    QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(description, line));
    auto* text = ThemeStyle::muted(new QLabel(command, line));
    text->setObjectName(QStringLiteral("shortcutCommand_") + id);
    text->setFont(PageKit::monospaced(11));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(text);
    layout->addLayout(texts);
    layout->addStretch();
    auto* copy = new QPushButton(QStringLiteral("Copy"), line);
    copy->setObjectName(QStringLiteral("copyCommand_") + id);
    // With the row as context, the copy connection ends when the row is deleted by a rebuild.
    QObject::connect(copy, &QPushButton::clicked, line,
                     [command] { Platform::get<Pasteboard>().writeText(command); });
    layout->addWidget(copy);
    return line;
}

}  // namespace

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsView"));
    // The size is fixed, and `rebuildAccentCircles` derives its column count from this width.
    setFixedSize(kSize);
    setAutoFillBackground(true);
    ThemeStyle::applyThemed(this, kFormRules);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setDocumentMode(true);
    // The order of these calls sets the tab order, and each builder stores the members it creates
    // for later updates.
    m_tabs->addTab(generalTab(), Icons::icon(QStringLiteral("gear")), QStringLiteral("General"));
    m_tabs->addTab(appearanceTab(), Icons::icon(QStringLiteral("paintpalette")),
                   QStringLiteral("Appearance"));
    m_tabs->addTab(captureTab(), Icons::icon(QStringLiteral("camera")), QStringLiteral("Capture"));
    m_tabs->addTab(accountTab(), Icons::icon(QStringLiteral("person")), QStringLiteral("Account"));
    layout->addWidget(m_tabs);

    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &SettingsView::showTheme);
    connect(&AuthService::shared(), &AuthService::isAuthenticatedChanged, this,
            &SettingsView::rebuildAccount);
    connect(&AppState::shared(), &AppState::userChanged, this, &SettingsView::rebuildAccount);
    // Both calls come after the tabs exist, since they use the picker, the switch, the accent grid
    // and the account layout.
    showTheme();
    rebuildAccount();
}

QWidget* SettingsView::generalTab() {
    QWidget* page = nullptr;
    QVBoxLayout* form = formPage(&page);
    FormSection startup(QStringLiteral("Startup"), form);
    addSwitchRow(startup, SettingsControls::launchAtLogin());
    addSwitchRow(startup, SettingsControls::showInDock());
    // The note goes below the Startup card, not inside it, with margins that align it to the
    // card's header.
    if (QWidget* limitation = SettingsControls::taskbarLimitation(form->parentWidget())) {
        limitation->setContentsMargins(4, 0, 4, 0);
        form->addWidget(limitation);
    }
    form->addSpacing(10);
    FormSection server(QStringLiteral("Server"), form);
    // This page uses "API URL" as the placeholder, whereas the in-window page shows the built-in
    // address.
    QWidget* field = SettingsControls::apiBaseURLField(QStringLiteral("API URL"), server.card());
    field->setMinimumWidth(230);
    server.addRow(QStringLiteral("API URL"), field);
    form->addStretch();
    return page;
}

QWidget* SettingsView::appearanceTab() {
    QWidget* page = nullptr;
    QVBoxLayout* form = formPage(&page);
    FormSection theme(QStringLiteral("Theme"), form);
    m_themePicker = new SegmentedControl(false, 2, QMargins(2, 2, 2, 2), theme.card());
    m_themePicker->setObjectName(QStringLiteral("themePicker"));
    const PillButton::Look look{Typography::system(12, QFont::Medium), QMargins(8, 4, 8, 4), {}, 6};
    for (ThemeName name : Themes::all) {
        auto* segment = new PillButton(Themes::displayName(name), {}, look, m_themePicker);
        segment->setObjectName(QStringLiteral("themeSegment_") + Themes::rawValue(name));
        // The picker, switch and accents are refreshed right away through `showTheme`, without
        // waiting for any signal.
        connect(segment, &PillButton::clicked, this, [this, name] {
            ThemeManager::shared().setTheme(name);
            showTheme();
        });
        m_themePicker->addSegment(segment);
    }
    theme.addRow(QStringLiteral("Theme"), m_themePicker);
    m_darkMode = new ToggleSwitch(QStringLiteral("Dark Mode"), theme.card());
    m_darkMode->setObjectName(QStringLiteral("darkModeSwitch"));
    // No blocker is used here. `showTheme` blocks this switch when it shows the stored value, so
    // that display does not call `setDarkMode` again.
    connect(m_darkMode, &ToggleSwitch::toggled, this,
            [](bool on) { ThemeManager::shared().setDarkMode(on); });
    theme.addRow(QStringLiteral("Dark Mode"), m_darkMode);

    form->addSpacing(10);
    FormSection accent(QStringLiteral("Accent Color"), form);
    auto* grid = new QWidget(accent.card());
    grid->setObjectName(QStringLiteral("accentGrid"));
    m_accentGrid = new QGridLayout(grid);
    m_accentGrid->setContentsMargins(0, 4, 0, 4);
    m_accentGrid->setVerticalSpacing(12);
    m_accentGrid->setHorizontalSpacing(0);
    // The grid starts empty; `rebuildAccentCircles`, called from `showTheme`, fills it.
    accent.add(grid);
    form->addStretch();
    return page;
}

QWidget* SettingsView::captureTab() {
    QWidget* page = nullptr;
    QVBoxLayout* form = formPage(&page);
    FormSection capture(QStringLiteral("Capture"), form);
    addSwitchRow(capture, SettingsControls::captureSound());
    addSwitchRow(capture, SettingsControls::autoShareLink());
    addSwitchRow(capture, SettingsControls::copyShareLink());
    addSwitchRow(capture, SettingsControls::showNotifications());
    form->addSpacing(10);
    FormSection clipboard(QStringLiteral("Clipboard"), form);
    addSwitchRow(clipboard, SettingsControls::clipboardSync());
    if (QWidget* limitation = SettingsControls::clipboardSyncLimitation(form->parentWidget())) {
        limitation->setContentsMargins(4, 0, 4, 0);
        form->addWidget(limitation);
    }
    form->addSpacing(10);
    // The shortcuts live in their own holder so that `rebuildShortcuts` can replace them alone,
    // leaving the capture and clipboard cards in place.
    m_shortcutsLayout = rebuiltPart(form, QStringLiteral("shortcutsSection"));
    rebuildShortcuts();
    // Without the service nothing triggers a rebuild, and the section keeps what it showed at
    // construction.
    if (Platform::has<DesktopShortcuts>()) {
        connect(&Platform::get<DesktopShortcuts>(), &DesktopShortcuts::changed, this,
                &SettingsView::rebuildShortcuts);
    }
    form->addStretch();
    return page;
}

QWidget* SettingsView::accountTab() {
    QWidget* page = nullptr;
    QVBoxLayout* form = formPage(&page);
    m_accountLayout = rebuiltPart(form, QStringLiteral("accountTab"));
    form->addStretch();
    return page;
}

// The shortcuts as this desktop has them: the keys we took (or who holds them instead), the keys
// the desktop assigned, or the commands to bind where programs cannot have shortcuts.
void SettingsView::rebuildShortcuts() {
    // The Shortcuts header and card are added again into the emptied holder on every rebuild.
    SettingsControls::clear(m_shortcutsLayout);
    FormSection section(QStringLiteral("Shortcuts"), m_shortcutsLayout);
    const DesktopShortcuts* desktop =
        Platform::has<DesktopShortcuts>() ? &Platform::get<DesktopShortcuts>() : nullptr;
    using Support = DesktopShortcuts::Support;
    // With no service, support counts as `keys`, so only shortcuts with preferred keys are listed
    // and none show a problem.
    const Support support = desktop ? desktop->support() : Support::keys;
    for (const DesktopShortcuts::Shortcut& shortcut : GlobalShortcuts::shortcuts()) {
        // Under `keys`, a shortcut without preferred keys is left out entirely.
        if (support == Support::keys && !shortcut.preferred) {
            continue;  // keys of its own only where the user can choose them
        }
        // Under `commands`, a row shows the command text and a copy button in place of keys.
        if (support == Support::commands) {
            section.add(commandRow(shortcut.description, CommandLine::commandFor(shortcut.id),
                                   shortcut.id, section.card()));
            continue;
        }
        const QString problem = desktop ? desktop->problem(shortcut.id) : QString();
        // The `desktop->trigger` branch runs only when support is something other than `keys`.
        // Such support comes from a present service, so `desktop` is not null there.
        QString text = support == Support::keys ? DesktopShortcuts::label(*shortcut.preferred)
                                                : desktop->trigger(shortcut.id);
        // An empty key text from either source shows as "Not set".
        if (text.isEmpty()) {
            text = QStringLiteral("Not set");
        }
        // Created without a parent; the row's layout takes it. A problem replaces the key text.
        auto* keys = ThemeStyle::muted(new QLabel(problem.isEmpty() ? text : problem));
        keys->setObjectName(QStringLiteral("shortcutKeys_") + shortcut.id);
        if (!problem.isEmpty()) {
            // Keys another program holds do nothing here: the user has to know.
            keys->setProperty("textRole", QStringLiteral("error"));
        }
        section.addRow(shortcut.description, keys);
    }
    // A note appears only under `desktop` and `commands`; under `keys` the rows speak for
    // themselves.
    QString note;
    if (support == Support::desktop) {
        note = QStringLiteral(
            "The desktop keeps these shortcuts: change their keys in its "
            "keyboard settings.");
    } else if (support == Support::commands) {
        note = QStringLiteral(
            "This desktop gives programs no shortcuts of their own. Bind these commands to keys "
            "in its keyboard settings (GNOME: Keyboard › Custom Shortcuts; Sway: bindsym in "
            "~/.config/sway/config).");
    }
    if (!note.isEmpty()) {
        auto* line = ThemeStyle::muted(new QLabel(note));
        line->setObjectName(QStringLiteral("shortcutsNote"));
        line->setWordWrap(true);
        line->setContentsMargins(4, 0, 4, 0);
        m_shortcutsLayout->addWidget(line);
    }
}

void SettingsView::showTheme() {
    const ThemeManager& theme = ThemeManager::shared();
    // The segment index is the theme's enum value. This matches the picker only while the order of
    // `Themes::all`, in which the segments were added, follows the enum.
    m_themePicker->setCurrentIndex(static_cast<qsizetype>(theme.themeName()));
    {
        // The blocker keeps the shown value from reaching the switch's `toggled` handler and
        // writing dark mode back.
        const QSignalBlocker quiet(m_darkMode);
        m_darkMode->setChecked(theme.isDarkMode());
    }
    // The accents are rebuilt because the available set depends on the theme.
    rebuildAccentCircles();
}

void SettingsView::rebuildAccentCircles() {
    const ThemeManager& theme = ThemeManager::shared();
    const QList<AccentColor> accents = Themes::accents(theme.themeName());
    // The old circles are hidden at once but deleted later, since the click handler of one of them
    // may be what started this rebuild.
    for (AccentDot* circle : std::as_const(m_accentCircles)) {
        circle->hide();
        circle->deleteLater();
    }
    m_accentCircles.clear();
    QWidget* grid = m_accentGrid->parentWidget();
    const AccentDot::Look look{32, 3, 1.0, 1.0};
    // As many columns of at least 40 points as the row holds.
    const int columns = qMax(1, (kSize.width() - 60) / kAccentColumnWidth);
    for (qsizetype i = 0; i < accents.size(); ++i) {
        const AccentColor& accent = accents[i];
        auto* circle = new AccentDot(accent.color, accent.name, look, grid);
        circle->setObjectName(QStringLiteral("accentCircle_") + accent.value);
        circle->setChecked(accent.value == theme.accent());
        connect(circle, &AccentDot::clicked, this, [this, value = accent.value] {
            ThemeManager::shared().setAccent(value);
            rebuildAccentCircles();
        });
        // Circle i goes to row i / columns and column i % columns: with 10 columns, i = 12 lands
        // in row 1, column 2.
        m_accentGrid->addWidget(circle, static_cast<int>(i / columns),
                                static_cast<int>(i % columns), Qt::AlignCenter);
        m_accentGrid->setColumnMinimumWidth(static_cast<int>(i % columns), kAccentColumnWidth);
        m_accentCircles.append(circle);
    }
    // The column after the last one takes all spare width, so the circles stay at the left.
    m_accentGrid->setColumnStretch(columns, 1);
}

void SettingsView::rebuildAccount() {
    SettingsControls::clear(m_accountLayout);
    QWidget* holder = m_accountLayout->parentWidget();
    auto* sections = new QWidget(holder);
    auto* form = new QVBoxLayout(sections);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    m_accountLayout->addWidget(sections);
    const std::optional<UserInfo>& user = AppState::shared().user();
    // The sign-in card is shown when either check fails: not authenticated, or authenticated
    // without user details yet.
    if (!AuthService::shared().isAuthenticated() || !user) {
        // An untitled card holding only the centred sign-in button.
        FormSection signIn(QString(), form);
        auto* line = new QWidget(signIn.card());
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 8, 0, 8);
        row->addWidget(SettingsControls::signInButton(line), 0, Qt::AlignCenter);
        signIn.add(line);
        return;
    }
    FormSection account(QStringLiteral("Account"), form);
    const auto value = [&account](const QString& text, const QString& name) {
        auto* label = ThemeStyle::muted(new QLabel(text, account.card()));
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    account.addRow(QStringLiteral("Email"),
                   value(user->email, QStringLiteral("accountEmailValue")));
    account.addRow(QStringLiteral("Plan"), value(SettingsControls::capitalizedWords(user->plan),
                                                 QStringLiteral("accountPlanValue")));
    // Separates the account card from the sign-out card, with the same gap used between sections
    // on the other tabs.
    form->addSpacing(10);
    FormSection signOut(QString(), form);
    auto* line = new QWidget(signOut.card());
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 8, 0, 8);
    // The sign-out button may be clicked while inside this layout, which is why `clear` hides
    // widgets and deletes them later.
    row->addWidget(SettingsControls::signOutButton(line), 0, Qt::AlignLeft);
    signOut.add(line);
}
