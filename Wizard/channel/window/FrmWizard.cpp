/*
 * Builds the wizard window around a ChannelWizard that holds all of its state. The constructor
 * lays out the caption, the step indicator, the panel stack and the button bar, and buildPanels
 * puts one panel per PanelKey on the stack. Start must run before the window is shown: it starts
 * the wizard, builds the indicator from the wizard's steps and refreshes. The move buttons go
 * through act, which stores the current panel, runs the wizard call and refreshes. refresh also
 * runs on the wizard's changed signal, and from the wizard's state it picks the panel shown, the
 * buttons and the highlighted step.
 */
#include "FrmWizard.h"

#include "CenterForm.h"
#include "DescribeChannelPanel.h"
#include "FrmChangeToken.h"
#include "InvitationPanel.h"
#include "MediaItemPanel.h"
#include "MediaListPanel.h"
#include "SelectFolderPanel.h"
#include "SubscribersPanel.h"
#include "TypeAhead.h"
#include "WebResources.h"
#include "WelcomePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcutEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brv {

namespace {

// The window's fixed size; Start widens it when the layout's minimum size hint needs more room.
const QSize kDesignSize(793, 593);
// The step indicator: the current step amber on black, the others dark grey on light grey, so that every
// step reads well at the indicator's small size.
const QString kCurrentStep = QStringLiteral("background: rgb(0, 0, 0); color: rgb(255, 204, 0);");
const QString kOtherStep = QStringLiteral("background: rgb(192, 192, 192); color: rgb(64, 64, 64);");

// Makes a bottom-bar button with its object name and tooltip; the caller places it and connects
// it.
QPushButton* barButton(const QString& name, const QString& caption, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    return button;
}

} // namespace

// m_web is a child of the window and exists before buildPanels hands it to the invitation panel.
FrmWizard::FrmWizard(ChannelWizardSettings settings, QWidget* parent)
    : QDialog(parent), m_wizard(std::move(settings)), m_caption(new QLabel(this)), m_steps(new QWidget(this)),
      m_stack(new QStackedWidget(this)), m_web(new WebResources(this)) {
    setObjectName(QStringLiteral("FrmWizard"));
    setWindowTitle(QStringLiteral("Brisvane Channel Wizard"));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setFixedSize(kDesignSize);
    setStyleSheet(QStringLiteral("FrmWizard { background: rgb(226, 226, 226); }"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    m_caption->setObjectName(QStringLiteral("Label7"));
    QFont captionFont(QStringLiteral("Arial"));
    captionFont.setPointSizeF(14.25);
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_steps->setObjectName(QStringLiteral("Frame3"));
    // The indicator's layout is set here and filled by rebuildIndicator, which reaches it through
    // m_steps->layout().
    new QHBoxLayout(m_steps);
    m_stack->setObjectName(QStringLiteral("Frame1"));

    const QString back = QStringLiteral("Go back ot the previous step in the wizard.");
    m_back = barButton(QStringLiteral("CmdBack"), QStringLiteral("<< &Previous"), back, this);
    m_next = barButton(QStringLiteral("CmdNext"), QStringLiteral("&Next >>"),
                       QStringLiteral("Go to the next step of the wizard."), this);
    m_finish = barButton(QStringLiteral("CmdFinish"), QStringLiteral("&Finish"), QString(), this);
    m_cancel = barButton(QStringLiteral("CmdCancel"), QStringLiteral("&Cancel"),
                         QStringLiteral("Close the wizard and ignore your changes."), this);
    m_help = barButton(QStringLiteral("CmdHelp"), QStringLiteral("&Help"),
                       QStringLiteral("Get some help on this process."), this);
    m_viewAll = barButton(QStringLiteral("CmdViewAll"), QStringLiteral(" &View All"),
                          QStringLiteral("Back to the list of all media items."), this);
    m_skipAll = barButton(QStringLiteral("CmdSkipAll"), QStringLiteral(" &Skip All"),
                          QStringLiteral("Skip the remaining media items."), this);
    // Finish starts hidden, and Skip All and View All start disabled; refresh sets all of them
    // from the wizard once Start has run.
    m_finish->hide();
    m_viewAll->setEnabled(false);
    m_skipAll->setEnabled(false);
    // Every move goes through act, so the panel's edits reach the wizard before it moves and the
    // window is refreshed after.
    connect(m_next, &QPushButton::clicked, this, [this] { act([this] { m_wizard.Next(); }); });
    connect(m_back, &QPushButton::clicked, this, [this] { act([this] { m_wizard.Previous(); }); });
    connect(m_skipAll, &QPushButton::clicked, this, [this] { act([this] { m_wizard.SkipAll(); }); });
    connect(m_viewAll, &QPushButton::clicked, this, [this] { act([this] { m_wizard.ViewAll(); }); });
    connect(m_finish, &QPushButton::clicked, this, [this] { act([this] { m_wizard.Finish(); }); });
    // A button's Alt key clicks it only after showing it pressed for a tenth of a second, and the keys typed
    // meanwhile would go to the panel being left: a move starts at once.
    for (QPushButton* move : {m_next, m_back, m_skipAll, m_viewAll, m_finish})
        move->installEventFilter(this);
    // Cancel and Help call the wizard directly, with no store and no refresh. closeRequested ends
    // the dialog: rejected when the wizard reports Cancelled, accepted otherwise.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_wizard.Cancel(); });
    connect(m_help, &QPushButton::clicked, this, [this] { m_wizard.ShowHelp(); });
    connect(&m_wizard, &ChannelWizard::closeRequested, this,
            [this] { done(m_wizard.Cancelled() ? QDialog::Rejected : QDialog::Accepted); });
    // Any change the wizard signals refreshes the window, whatever started it.
    connect(&m_wizard, &ChannelWizard::changed, this, &FrmWizard::refresh);

    auto* header = new QHBoxLayout;
    header->addWidget(m_steps);
    header->addStretch();
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_help);
    bar->addWidget(m_viewAll);
    bar->addWidget(m_skipAll);
    bar->addStretch();
    bar->addWidget(m_cancel);
    bar->addWidget(m_back);
    bar->addWidget(m_next);
    bar->addWidget(m_finish);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addLayout(header);
    layout->addWidget(m_stack, 1);
    layout->addLayout(bar);
    buildPanels();
}

void FrmWizard::buildPanels() {
    // The list sets the panels' order on the stack. Each panel is also kept under its key, so that
    // act, refresh and ChangeToken can find the panel of the current key.
    const QList<std::pair<PanelKey, WizardPanel*>> panels = {
        {PanelKey::Welcome, new WelcomePanel(m_wizard, this)},
        {PanelKey::SelectFolder, new SelectFolderPanel(m_wizard, this)},
        {PanelKey::DescribeChannel, new DescribeChannelPanel(m_wizard, this)},
        {PanelKey::MediaList, new MediaListPanel(m_wizard, this)},
        {PanelKey::MediaItem, new MediaItemPanel(m_wizard, this)},
        {PanelKey::InviteSubscribers, new SubscribersPanel(m_wizard, this)},
        {PanelKey::PersonalizeInvitation, new InvitationPanel(m_wizard, *m_web, this)},
    };
    for (const auto& [key, panel] : panels) {
        m_panels.insert(key, panel);
        m_stack->addWidget(panel);
    }
    // The cast relies on the PersonalizeInvitation entry being the InvitationPanel created above.
    // Its change-image link opens the chooser.
    connect(static_cast<InvitationPanel*>(m_panels.value(PanelKey::PersonalizeInvitation)),
            &InvitationPanel::changeTokenRequested, this, &FrmWizard::ChangeToken);
}

// The order matters: the wizard must have started before its Steps can feed the indicator, and the
// indicator must exist before the size hint is taken.
void FrmWizard::Start(qint32 nFolderKey, ChannelWizardMode mode) {
    m_wizard.Start(nFolderKey, mode);
    rebuildIndicator();
    // The design size holds the steps in the design's font; a wider font gets the room it needs.
    setFixedSize(kDesignSize.expandedTo(minimumSizeHint()));
    CenterForm(*this);
    // Clearing m_shown makes refresh treat the first panel as newly arrived, so it is entered even
    // when the same key was shown before.
    m_shown.reset();
    refresh();
}

// Only unambiguous shortcut events on the move buttons are taken here; ambiguous ones go to the
// default handling. The button is clicked at once if it is enabled and visible, and the event is
// consumed either way, so the delayed click never follows.
bool FrmWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent*>(event)->isAmbiguous())
        return QDialog::eventFilter(watched, event);
    auto* button = static_cast<QPushButton*>(watched);
    if (button->isEnabled() && button->isVisible())
        button->click();
    return true;
}

void FrmWizard::act(const std::function<void()>& action) {
    // The key is read before the action so that a change of panel can be detected afterwards.
    const PanelKey from = m_wizard.CurrentKey();
    // Storing first means the wizard's action works on the panel's latest edits.
    if (WizardPanel* current = m_panels.value(from))
        current->store();
    // A move can take its time (a folder is prepared under a window of its own): what the user types
    // meanwhile is meant for the panel the move leads to, and is dropped when the move does not happen.
    TypeAhead typed(*this);
    action();
    refresh();
    // The replay needs both a real change of panel and a window that is still visible.
    if (m_wizard.CurrentKey() != from && isVisible())
        typed.typeIn();
}

void FrmWizard::rebuildIndicator() {
    QLayout* layout = m_steps->layout();
    // Removes the old steps together with their label widgets, so starting again in another mode
    // leaves no stale labels behind.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList steps = m_wizard.Steps();
    for (int i = 0; i < steps.size(); ++i) {
        auto* step = new QLabel(steps.at(i), m_steps);
        // The numbered object names let refresh find each step label again by its index.
        step->setObjectName(QStringLiteral("CmdIndicator%1").arg(i));
        step->setMargin(3);
        step->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(step);
        // An arrow follows every step but the last, and a lone step still gets one. For example,
        // steps A, B, C give "A > B > C", and the single step A gives "A >".
        if (i + 1 < steps.size() || steps.size() == 1) {
            auto* arrow = new QLabel(QStringLiteral(">"), m_steps);
            arrow->setObjectName(QStringLiteral("ArrowLabel%1").arg(i));
            layout->addWidget(arrow);
        }
    }
}

void FrmWizard::refresh() {
    // The flag stops refresh from running again inside itself when loading or entering a panel
    // makes the wizard emit changed. With no steps yet, nothing is shown.
    if (m_refreshing || !m_wizard.Steps().size())
        return;
    m_refreshing = true;
    const PanelKey key = m_wizard.CurrentKey();
    const bool arrived = key != m_shown;
    if (arrived) {
        // Arriving at the media list clears its preview before the panel loads.
        if (key == PanelKey::MediaList)
            static_cast<MediaListPanel*>(m_panels.value(PanelKey::MediaList))->clearPreview();
        m_shown = key;
    }
    if (WizardPanel* current = m_panels.value(key)) {
        m_stack->setCurrentWidget(current);
        // load runs on every refresh, so a panel that stays current still shows the wizard's
        // latest values; enter runs only on arrival.
        current->load();
        if (arrived)
            current->enter();
    }
    m_caption->setText(m_wizard.Caption());
    // The engine's flags enable the bar buttons. Next and Finish share one place, and only one of
    // them is visible at a time.
    const cWizardEngine::Buttons& buttons = m_wizard.engine().buttons();
    m_back->setEnabled(buttons.Previous);
    m_next->setEnabled(buttons.Next);
    m_finish->setEnabled(buttons.Finish);
    m_cancel->setEnabled(buttons.Cancel);
    m_next->setVisible(!m_wizard.FinishShown());
    m_finish->setVisible(m_wizard.FinishShown());
    // Enter moves on; a button the user tabs to still takes Enter while it has the focus.
    (m_wizard.FinishShown() ? m_finish : m_next)->setDefault(true);
    m_skipAll->setEnabled(m_wizard.SkipAllEnabled());
    m_viewAll->setEnabled(m_wizard.ViewAllEnabled());
    // Each step label gets the highlighted or the plain style; a label that cannot be found is
    // skipped.
    for (int i = 0; i < m_wizard.Steps().size(); ++i) {
        if (auto* step = m_steps->findChild<QLabel*>(QStringLiteral("CmdIndicator%1").arg(i)))
            step->setStyleSheet(i == m_wizard.HighlightedStep() ? kCurrentStep : kOtherStep);
    }
    m_refreshing = false;
}

// The current panel is stored first, so the chooser and the later render both work from its edits.
// The invitation is rendered again only when the chooser is accepted.
void FrmWizard::ChangeToken() {
    if (WizardPanel* current = m_panels.value(m_wizard.CurrentKey()))
        current->store();
    FrmChangeToken chooser(m_wizard, *m_web, this);
    if (chooser.exec() == QDialog::Accepted)
        static_cast<InvitationPanel*>(m_panels.value(PanelKey::PersonalizeInvitation))->render();
}

} // namespace brv
