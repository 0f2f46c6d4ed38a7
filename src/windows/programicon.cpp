#include "windows/programicon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <array>

namespace {

constexpr std::array PictureSizes = {16, 32, 48, 64, 128};

QString pictureFile(int size)
{
    return QStringLiteral(":/icons/vergas-%1.png").arg(size);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// Qt's X11 plugin fills _NET_WM_ICON with QIcon::pixmap(size) of each
// available size, at the application's device pixel ratio; at 1.5 or 2 the
// icon engine of Qt 6.8 (and 6.11, the newest tried) answers every size
// after the first with the 32-pixel picture, so a scaled task bar had only
// 24 and 32 pixels to blow up. This engine answers each size with its own
// picture, whole, at any ratio: only the window system reads the window
// icon, in device pixels.
class WholePicturesEngine : public QIconEngine
{
public:
    WholePicturesEngine()
    {
        for (const int size : PictureSizes)
            m_pictures.append(QPixmap(pictureFile(size)));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override { return pictureFor(size); }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal) override
    {
        return pictureFor(size);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        painter->drawPixmap(rect, pictureFor(rect.size()));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return pictureFor(size).size();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const QPixmap &picture : std::as_const(m_pictures))
            sizes.append(picture.size());
        return sizes;
    }

    QIconEngine *clone() const override { return new WholePicturesEngine(*this); }

private:
    // The smallest picture that covers the size, else the largest.
    QPixmap pictureFor(const QSize &size) const
    {
        for (const QPixmap &picture : m_pictures) {
            if (picture.width() >= size.width() && picture.height() >= size.height())
                return picture;
        }
        return m_pictures.constLast();
    }

    QList<QPixmap> m_pictures;
};
#endif

} // namespace

QIcon programIcon()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return QIcon(new WholePicturesEngine);
#else
    QIcon icon;
    for (const int size : PictureSizes)
        icon.addFile(pictureFile(size), QSize(size, size));
    return icon;
#endif
}
