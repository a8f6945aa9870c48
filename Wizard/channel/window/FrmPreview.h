#pragma once

#include <QDialog>
#include <QUrl>

namespace brv {

class WebResources;

// The read-only preview of the invitation.
class FrmPreview : public QDialog {
    Q_OBJECT
public:
    FrmPreview(const QString& html, WebResources& web, const QUrl& styleSheet, QWidget* parent = nullptr);
};

} // namespace brv
