#pragma once

#include "ChannelWizard.h"

#include <QDialog>
#include <QHash>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace brv {

class InvitationPanel;
class MediaItemPanel;
class MediaListPanel;
class WebResources;
class WizardPanel;

// The channel wizard window: the header with its caption and steps, the panels on a stack, the bottom bar.
// Every decision is the ChannelWizard's; the window hands it the user's edits and shows its state.
class FrmWizard : public QDialog {
    Q_OBJECT
public:
    explicit FrmWizard(ChannelWizardSettings settings, QWidget* parent = nullptr);

    // Builds the panels of the mode, loads a given folder's channel and shows the first panel; the caller
    // then shows the window.
    void Start(qint32 nFolderKey, ChannelWizardMode mode);
    ChannelWizard& wizard() { return m_wizard; }
    WizardPanel* panel(PanelKey key) const { return m_panels.value(key); }
    // Opens the representative-image chooser.
    void ChangeToken();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanels();
    void act(const std::function<void()>& action);
    void refresh();
    void rebuildIndicator();

    ChannelWizard m_wizard;
    QLabel* m_caption;
    QWidget* m_steps;
    QStackedWidget* m_stack;
    // The pictures and style sheet from the web that the invitation and the image chooser show.
    WebResources* m_web;
    QHash<PanelKey, WizardPanel*> m_panels;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_finish;
    QPushButton* m_cancel;
    QPushButton* m_help;
    QPushButton* m_viewAll;
    QPushButton* m_skipAll;
    // The panel shown; none before the start.
    std::optional<PanelKey> m_shown;
    bool m_refreshing = false;
};

} // namespace brv
