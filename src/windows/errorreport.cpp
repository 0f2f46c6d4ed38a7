#include "windows/errorreport.h"

#include <QMessageBox>
#include <QPixmapCache>
#include <QStyle>

namespace {

// Qt 6.8 (and 6.11, the newest tried) builds the style's error sign as a
// new icon for every message box, and each new icon leaves its picture in
// QPixmapCache under a key of its own: about 9 KiB a report, until the
// cache's 10 MiB are full (Qt 6.4 leaves none). There the sign is made once
// under one key and shared.
void showErrorSign(QMessageBox &box)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    const qreal ratio = box.devicePixelRatio();
    const QString key = QStringLiteral("vergas-error-sign-%1@%2").arg(size).arg(ratio);
    QPixmap sign;
    if (!QPixmapCache::find(key, &sign)) {
        sign = box.style()
                       ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box)
                       .pixmap(QSize(size, size), ratio);
        QPixmapCache::insert(key, sign);
    }
    box.setIconPixmap(sign);
#else
    box.setIcon(QMessageBox::Critical);
#endif
}

} // namespace

QString applicationTitle()
{
    return QStringLiteral("Vodiz azerided udidivi");
}

QString errorReportText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorReport(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), errorReportText(message),
                    QMessageBox::Ok, parent);
    showErrorSign(box);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.exec();
}
