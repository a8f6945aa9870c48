#pragma once

#include "WizardPanel.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace brv {

class ItemPreview;

// One media item at a time: its title and description, a preview and a counter. Web items are read-only.
class MediaItemPanel : public WizardPanel {
    Q_OBJECT
public:
    explicit MediaItemPanel(ChannelWizard& wizard, QWidget* parent = nullptr);
    void load() override;
    void store() override;
    void clearPreview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_title;
    QPlainTextEdit* m_description;
    QLabel* m_counter;
    QLabel* m_fileKey;
    ItemPreview* m_preview;
};

} // namespace brv
