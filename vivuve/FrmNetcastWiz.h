#pragma once

#include <QWidget>
#include <optional>

class QAction;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QToolBar;

namespace brv {

class Console;
struct ChannelSelection;

// The console's window: the channel list (or the hint while there is no channel) under the toolbar.
class FrmNetcastWiz : public QWidget {
    Q_OBJECT
public:
    explicit FrmNetcastWiz(Console& console, QWidget* parent = nullptr);

    // The toolbar button of that index (from 1); null for a separator.
    QAction* toolbarAction(int index) const;
    std::optional<ChannelSelection> selection() const;
    void SetToolbarEnable(bool enabled);
    // Shows the window in front of every other for its first moments, then as an ordinary window.
    void showInFront(int milliseconds = 250);

private:
    void buildToolbar();
    void showChannels(bool hasChannels);
    void listDoubleClicked(const QModelIndex& index);

    Console& m_console;
    QToolBar* m_toolbar;
    QStackedWidget* m_lists;
    QTableView* m_channels;
    QTableWidget* m_hint;
};

} // namespace brv
