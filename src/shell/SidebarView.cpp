/*
 * Builds the main window's sidebar as one column: brand header, a scrolling list of page buttons,
 * an appearance section and an account row, separated by dividers. The selectors are refreshed
 * from shared state (theme manager, theme-mode preference, signed-in user) whenever those change,
 * and a click writes to that state and then re-reads it. `setCollapsed` switches between the wide
 * and narrow layouts by resizing the header and swapping which appearance widget and labels are
 * visible. The build methods must run before the refresh methods and `setCollapsed`, because those
 * dereference the members the build steps create.
 */
#include "shell/SidebarView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "account/AuthService.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "ui/AccentDot.h"
#include "ui/ElidedLabel.h"
#include "ui/IconButton.h"
#include "ui/NavButton.h"
#include "ui/PillButton.h"
#include "ui/SegmentedControl.h"
#include "ui/TallyhandLogoMark.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"
#include "ui/Typography.h"

namespace {

constexpr int kCaptionIcon = 14;

}  // namespace

SidebarView::SidebarView(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("sidebar"));
    setProperty("surface", QStringLiteral("card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(ThemeStyle::divider(Qt::Horizontal, this));
    column->addWidget(buildPageList(), 1);
    column->addWidget(ThemeStyle::divider(Qt::Horizontal, this));
    column->addWidget(buildAppearance());
    column->addWidget(ThemeStyle::divider(Qt::Horizontal, this));
    column->addWidget(buildAccountRow());

    // Every theme change, wherever it starts, refreshes the theme pills, the dark toggle icon and
    // the accent dots.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &SidebarView::showTheme);
    // Preferences announces every key, so only the theme-mode key triggers a refresh of the mode
    // selector.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        if (key == Preferences::themeModeKey) {
            showThemeMode();
        }
    });
    connect(&AppState::shared(), &AppState::userChanged, this, &SidebarView::showUser);
    // The first fill happens here because the signals above only report later changes.
    showTheme();
    showThemeMode();
    showUser();
    // The header's spacing, margins and logo alignment are set only by `setCollapsed`, so this
    // call is what gives the expanded layout its final geometry.
    setCollapsed(false);
}

QWidget* SidebarView::buildHeader() {
    auto* header = new QWidget(this);
    m_headerLayout = new QHBoxLayout(header);
    // 48 matches the expanded mark size that `setCollapsed` applies; the collapsed size is 34.
    m_logo = new TallyhandLogoMark(48, header);
    m_headerLayout->addWidget(m_logo);

    m_brand = new QWidget(header);
    auto* brandColumn = new QVBoxLayout(m_brand);
    brandColumn->setContentsMargins(0, 0, 0, 0);
    brandColumn->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("quillNest"), m_brand);
    title->setObjectName(QStringLiteral("brandTitle"));
    title->setFont(Typography::system(20, QFont::Bold));
    auto* subtitle = ThemeStyle::muted(new QLabel(QStringLiteral("Capture & Share"), m_brand));
    subtitle->setObjectName(QStringLiteral("brandSubtitle"));
    QFont subtitleFont = Typography::font(TextStyle::subheadline);
    subtitleFont.setWeight(QFont::DemiBold);
    subtitle->setFont(subtitleFont);
    brandColumn->addWidget(title);
    brandColumn->addWidget(subtitle);
    m_headerLayout->addWidget(m_brand, 1);
    return header;
}

QWidget* SidebarView::buildPageList() {
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("sidebarPages"));
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; `setWidget` below hands it to the scroll area.
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    // A button group is exclusive by default, so checking one page button unchecks the one checked
    // before.
    auto* group = new QButtonGroup(this);
    // `setSelectedPage` indexes `m_navButtons` by the page's numeric value, so this loop's order
    // must match the enum's order.
    for (DesktopPage page : DesktopPages::all) {
        auto* button = new NavButton(DesktopPages::title(page), DesktopPages::symbol(page), list);
        button->setObjectName(QStringLiteral("navButton_") + DesktopPages::rawValue(page));
        group->addButton(button);
        connect(button, &NavButton::clicked, this, [this, page] { Q_EMIT pageSelected(page); });
        layout->addWidget(button);
        m_navButtons.append(button);
    }
    // The trailing stretch keeps the buttons packed at the top when the list is shorter than the
    // scroll area.
    layout->addStretch();
    scroller->setWidget(list);
    return scroller;
}

QWidget* SidebarView::buildAppearance() {
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);

    m_expandedAppearance = new QWidget(section);
    auto* expanded = new QVBoxLayout(m_expandedAppearance);
    expanded->setContentsMargins(0, 0, 0, 0);
    expanded->setSpacing(10);
    auto* caption = ThemeStyle::muted(new QLabel(QStringLiteral("Theme"), m_expandedAppearance));
    caption->setFont(Typography::font(TextStyle::caption2));
    caption->setContentsMargins(2, 0, 2, 0);
    expanded->addWidget(caption);

    // `showTheme` selects a segment by the theme's numeric value, so segments must be added in the
    // same order as `Themes::all`.
    m_themeSelector = new SegmentedControl(true, 2, QMargins(3, 3, 3, 3), m_expandedAppearance);
    m_themeSelector->setObjectName(QStringLiteral("themeSelector"));
    const PillButton::Look pill{Typography::system(10, QFont::Medium), QMargins(8, 5, 8, 5), {}, 8};
    for (ThemeName theme : Themes::all) {
        auto* button = new PillButton(Themes::displayName(theme), {}, pill, m_themeSelector);
        button->setObjectName(QStringLiteral("themePill_") + Themes::rawValue(theme));
        connect(button, &PillButton::clicked, this, [this, theme] {
            ThemeManager::shared().setTheme(theme);
            showTheme();  // a click on the current theme still leaves it checked
        });
        m_themeSelector->addSegment(button);
    }
    expanded->addWidget(m_themeSelector);

    m_modeSelector = new SegmentedControl(false, 4, QMargins(3, 3, 3, 3), m_expandedAppearance);
    m_modeSelector->setObjectName(QStringLiteral("modeSelector"));
    const PillButton::Look modeLook{
        Typography::system(12, QFont::DemiBold), {}, QSize(26, 22), 7, 13};
    for (ThemeModeOption mode : ThemeModes::all) {
        auto* button = new PillButton(ThemeModes::toolTip(mode), ThemeModes::symbol(mode), modeLook,
                                      m_modeSelector);
        button->setObjectName(QStringLiteral("modeButton_") + ThemeModes::rawValue(mode));
        button->setToolTip(ThemeModes::toolTip(mode));
        // The mode itself is applied by whoever handles the signal; re-reading
        // `ThemeModes::current()` afterwards shows what was actually stored.
        connect(button, &PillButton::clicked, this, [this, mode] {
            Q_EMIT themeModeSelected(mode);
            showThemeMode();
        });
        m_modeSelector->addSegment(button);
    }
    expanded->addWidget(m_modeSelector, 0, Qt::AlignLeft);

    auto* dots = new QWidget(m_expandedAppearance);
    dots->setObjectName(QStringLiteral("accentDots"));
    m_accentRow = new QHBoxLayout(dots);
    m_accentRow->setContentsMargins(0, 0, 0, 0);
    m_accentRow->setSpacing(6);
    // The stretch goes in first; `rebuildAccentDots` inserts each dot before it, so the dots stay
    // packed to the left.
    m_accentRow->addStretch();
    expanded->addWidget(dots);
    layout->addWidget(m_expandedAppearance);

    // Shown instead of the expanded section when collapsed: two icon buttons replace the pills,
    // mode buttons and dots.
    m_collapsedAppearance = new QWidget(section);
    auto* collapsed = new QVBoxLayout(m_collapsedAppearance);
    collapsed->setContentsMargins(0, 0, 0, 0);
    collapsed->setSpacing(8);
    auto* cycle = new IconButton(QStringLiteral("paintpalette"), QStringLiteral("Cycle theme"),
                                 kCaptionIcon, m_collapsedAppearance);
    cycle->setObjectName(QStringLiteral("cycleThemeButton"));
    connect(cycle, &IconButton::clicked, this, &SidebarView::cycleThemeRequested);
    m_darkToggle = new IconButton(QStringLiteral("moon.fill"), QStringLiteral("Toggle dark mode"),
                                  kCaptionIcon, m_collapsedAppearance);
    m_darkToggle->setObjectName(QStringLiteral("toggleDarkModeButton"));
    // This only flips the dark flag; the icon updates when `ThemeManager::changed` reaches
    // `showTheme`.
    connect(m_darkToggle, &IconButton::clicked, this, [] {
        ThemeManager& theme = ThemeManager::shared();
        theme.setDarkMode(!theme.isDarkMode());
    });
    collapsed->addWidget(cycle, 0, Qt::AlignHCenter);
    collapsed->addWidget(m_darkToggle, 0, Qt::AlignHCenter);
    layout->addWidget(m_collapsedAppearance);
    return section;
}

QWidget* SidebarView::buildAccountRow() {
    auto* accountRow = new QWidget(this);
    auto* layout = new QHBoxLayout(accountRow);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    m_accountText = new QWidget(accountRow);
    auto* text = new QVBoxLayout(m_accountText);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(1);
    m_accountName = new ElidedLabel(m_accountText);
    m_accountName->setObjectName(QStringLiteral("accountNameLabel"));
    m_accountName->setFont(Typography::font(TextStyle::caption));
    m_accountEmail = new ElidedLabel(m_accountText);
    m_accountEmail->setObjectName(QStringLiteral("accountEmailLabel"));
    m_accountEmail->setFont(Typography::font(TextStyle::caption2));
    ThemeStyle::muted(m_accountEmail);
    text->addWidget(m_accountName);
    text->addWidget(m_accountEmail);
    layout->addWidget(m_accountText, 1);
    auto* signOut = new IconButton(QStringLiteral("rectangle.portrait.and.arrow.right"),
                                   QStringLiteral("Sign out"), kCaptionIcon, accountRow);
    signOut->setObjectName(QStringLiteral("sidebarSignOutButton"));
    // The row is not updated here; its labels change only through `showUser` when the user state
    // changes.
    connect(signOut, &IconButton::clicked, this, [] { AuthService::shared().logout(); });
    layout->addWidget(signOut);
    return accountRow;
}

void SidebarView::setCollapsed(bool collapsed) {
    m_collapsed = collapsed;
    // Example: 220 pixels expanded, 68 collapsed.
    setFixedWidth(collapsed ? kCollapsedWidth : kExpandedWidth);
    m_logo->setMarkSize(collapsed ? 34 : 48);
    m_brand->setVisible(!collapsed);
    m_headerLayout->setSpacing(collapsed ? 0 : 12);
    // Zero horizontal margins and spacing when collapsed let the 34-pixel logo sit centered in the
    // narrow column.
    m_headerLayout->setContentsMargins(collapsed ? 0 : 12, 12, collapsed ? 0 : 12, 12);
    m_headerLayout->setAlignment(m_logo, collapsed ? Qt::AlignHCenter : Qt::AlignLeft);
    for (NavButton* button : m_navButtons) {
        button->setCollapsed(collapsed);
    }
    m_expandedAppearance->setVisible(!collapsed);
    m_collapsedAppearance->setVisible(collapsed);
    m_accountText->setVisible(!collapsed);
}

// The index is not range-checked; it relies on one button per page in enum order, as
// `buildPageList` builds them.
void SidebarView::setSelectedPage(DesktopPage page) {
    m_navButtons[static_cast<int>(page)]->setChecked(true);
}

void SidebarView::showTheme() {
    const ThemeManager& theme = ThemeManager::shared();
    m_themeSelector->setCurrentIndex(static_cast<qsizetype>(theme.themeName()));
    // The moon symbol shows while dark mode is on, the sun while it is off.
    m_darkToggle->setSymbol(theme.isDarkMode() ? QStringLiteral("moon.fill")
                                               : QStringLiteral("sun.max.fill"));
    rebuildAccentDots();
}

void SidebarView::rebuildAccentDots() {
    const ThemeManager& theme = ThemeManager::shared();
    const QList<AccentColor> accents = Themes::accents(theme.themeName());
    // Dots are kept when the new theme's accent colors match the current dots one for one, in
    // order; then only the checked state changes below.
    bool sameList = accents.size() == m_accentDots.size();
    for (qsizetype i = 0; sameList && i < accents.size(); ++i) {
        sameList = m_accentDots[i]->color() == accents[i].color;
    }
    if (!sameList) {
        // Each dot is hidden at once so it disappears before its deferred deletion. The deletion
        // is deferred because this method also runs from a dot's own click handler, and that dot
        // must outlive the signal it is emitting.
        for (AccentDot* dot : std::as_const(m_accentDots)) {
            dot->hide();
            dot->deleteLater();
        }
        m_accentDots.clear();
        QWidget* row = m_accentRow->parentWidget();
        for (const AccentColor& accent : accents) {
            auto* dot = new AccentDot(accent.color, accent.name, {}, row);
            dot->setObjectName(QStringLiteral("accentDot_") + accent.value);
            connect(dot, &AccentDot::clicked, this, [this, value = accent.value] {
                ThemeManager::shared().setAccent(value);
                rebuildAccentDots();
            });
            m_accentRow->insertWidget(m_accentRow->count() - 1, dot);
            m_accentDots.append(dot);
        }
    }
    // At most one dot, the one whose value equals the current accent, is checked; if no value
    // matches, none is.
    for (qsizetype i = 0; i < accents.size(); ++i) {
        m_accentDots[i]->setChecked(accents[i].value == theme.accent());
    }
}

void SidebarView::showThemeMode() {
    // Like the theme pills, segments are selected by the enum's numeric value.
    m_modeSelector->setCurrentIndex(static_cast<qsizetype>(ThemeModes::current()));
}

void SidebarView::showUser() {
    const std::optional<UserInfo>& user = AppState::shared().user();
    QString name = QStringLiteral("Not signed in");
    if (user) {
        // A missing or empty name falls back to the email. Example: no name and email "a@b" shows
        // "a@b" in both labels. If the email is empty too, the placeholder is restored below.
        name = user->name.value_or(QString()).isEmpty() ? user->email : *user->name;
        if (name.isEmpty()) {
            name = QStringLiteral("Not signed in");
        }
    }
    m_accountName->setFullText(name);
    // With no user the email label is cleared rather than hidden.
    m_accountEmail->setFullText(user ? user->email : QString());
}
