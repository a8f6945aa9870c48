#pragma once

#include "index/BRV_ContentIndex.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace brv {

class ChannelWizard;
class FittedPicture;
class WebResources;

// The chooser of the channel's representative image: an image file, an image on the web, or one of the
// channel's media items. The Rep mark shows the pending choice; only OK hands it to the wizard.
class FrmChangeToken : public QDialog {
    Q_OBJECT
public:
    // The chooser's first two rows.
    enum Row { BrowseRow = 0, UrlRow = 1, FirstMediaRow = 2 };

    FrmChangeToken(ChannelWizard& wizard, WebResources& web, QWidget* parent = nullptr);

    // A click on a row of the chooser.
    void ProcessClick(int row);
    QString pendingPath() const { return m_path; }
    TokenType pendingType() const { return m_type; }
    // The row that carries the Rep mark, -1 for none.
    int markedRow() const;
    // Applies the pending choice to the wizard.
    void acceptChoice();

private:
    void SetTokenFlag(int row);
    // The Rep mark where the pending choice is.
    void markPendingChoice();
    void ShowThumb();

    ChannelWizard& m_wizard;
    WebResources& m_web;
    QTableWidget* m_list;
    FittedPicture* m_picture;
    QLabel* m_pathLabel;
    QString m_path;
    TokenType m_type;
    // The media list row of a chosen media item.
    int m_mediaRow = -1;
    bool m_chosen = false;
};

} // namespace brv
