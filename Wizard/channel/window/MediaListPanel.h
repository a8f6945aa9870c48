#pragma once

#include "WizardPanel.h"

class QTableView;
class QToolButton;

namespace brv {

class ItemPreview;

// The channel's media in order: moved with the arrows or by dragging, previewed, one marked Rep.
class MediaListPanel : public WizardPanel {
    Q_OBJECT
public:
    explicit MediaListPanel(ChannelWizard& wizard, QWidget* parent = nullptr);
    void load() override;
    void store() override;
    void clearPreview();

private:
    void move(int direction);
    void preview(int row);

    QTableView* m_list;
    QToolButton* m_up;
    QToolButton* m_down;
    ItemPreview* m_preview;
};

// The Files path of a row key, "" for none.
QString FilePathByKey(ChannelWizard& wizard, qint32 key);

} // namespace brv
