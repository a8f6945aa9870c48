#pragma once

#include "cWizardPanelList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace brv {

// Walks a wizard's panels one at a time. It knows each panel only by its name, its caption tag and its
// key; the window shows the current panel and mirrors the button states when stateChanged is emitted, and
// decides what a move means in the Before handlers (cancel it, or aim it elsewhere).
class cWizardEngine : public QObject {
    Q_OBJECT
public:
    struct Panel {
        QString Name;
        QString Tag;
    };
    struct Buttons {
        bool Next = true;
        bool Previous = false;
        bool Finish = false;
        bool Cancel = true;
        bool operator==(const Buttons&) const = default;
    };
    // Before a move: the current panel's number and name; the handler may cancel or change the target.
    using BeforeHandler =
        std::function<void(qint32 current, const QString& name, bool& cancel, qint32& target)>;
    using AfterHandler = std::function<void(qint32 current, const QString& name)>;

    explicit cWizardEngine(QObject* parent = nullptr);

    cWizardPanelList PanelKeys;

    void AddPanel(const Panel& panel, qint32 nKey);
    qint32 PanelCount() const { return qint32(m_panels.size()); }
    const Panel& PanelAt(qint32 number) const { return m_panels.at(number - 1); }

    void StartWizard();
    // A forward move to any panel, earlier ones too.
    void GotoPanel(qint32 nPanel);
    // The Next and Previous clicks.
    void Next();
    void Previous();

    qint32 CurrentPanelNbr() const { return m_current; }
    qint32 PanelStackIndex() const { return qint32(m_stack.size()) - 1; }
    QString Caption() const;
    const Buttons& buttons() const { return m_buttons; }

    qint32 StartPanelNumber = 1;
    bool FirstNextDisabled = false;
    bool FinishEnabledOnAllPanels = false;

    BeforeHandler BeforeNext;
    BeforeHandler BeforePrevious;
    AfterHandler AfterNext;
    AfterHandler AfterPrevious;

signals:
    // The current panel or a button state changed.
    void stateChanged();

private:
    bool isPanel(qint32 number) const { return number >= 1 && number <= PanelCount(); }

    QList<Panel> m_panels;
    QList<qint32> m_stack;
    qint32 m_current = 0;
    Buttons m_buttons;
};

} // namespace brv
