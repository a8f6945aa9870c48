#pragma once

#include <QDialog>

class QLabel;

namespace brv {

struct TrayContext;

// The About box: the product, the version line, the legal notice and the service's web site. Any key or
// click on it closes it; "&More Info..." opens the transmitter details.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(TrayContext& context, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TrayContext& m_context;
    // The web site's link: a click on it opens the site and leaves the box open.
    QLabel* m_link;
};

// The client's transmitter ID and the version of each program file of the system.
class FrmTxDetails : public QDialog {
    Q_OBJECT
public:
    FrmTxDetails(const QString& programFolder, const QString& clientGuid, QWidget* parent = nullptr);
};

} // namespace brv
