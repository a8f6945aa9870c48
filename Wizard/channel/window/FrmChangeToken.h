#pragma once

#include "BRV_ContentIndex.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QNetworkAccessManager;

namespace brv {

class ChannelWizard;

// The chooser of the channel's representative image: an image file, an image on the web, or one of the
// channel's media items. Only OK hands the choice to the wizard.
class FrmChangeToken : public QDialog {
    Q_OBJECT
public:
    static constexpr qint32 BrowseKey = -1;
    static constexpr qint32 UrlKey = -2;

    explicit FrmChangeToken(ChannelWizard& wizard, QWidget* parent = nullptr);

    // A click on a row of the chooser.
    void ProcessClick(int row);
    QString pendingPath() const { return m_path; }
    TokenType pendingType() const { return m_type; }
    // Applies the pending choice to the wizard.
    void acceptChoice();

private:
    void showThumb();

    ChannelWizard& m_wizard;
    QListWidget* m_list;
    QLabel* m_picture;
    QLabel* m_pathLabel;
    QNetworkAccessManager* m_network;
    QString m_path;
    TokenType m_type;
    qint32 m_mediaKey = 0;
    bool m_chosen = false;
};

} // namespace brv
