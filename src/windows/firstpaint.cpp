/*
 * An event filter on the window waits for its first paint event, queues the work on the event loop
 * and then deletes itself.
 */
#include "windows/firstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void()> work)
        : QObject(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // A second paint before the deferred deletion would otherwise queue the already
            // moved-out work.
            watched->removeEventFilter(this);
            // Queued: the frame is handed to the display once painting ends.
            QTimer::singleShot(0, parent(), std::move(m_work));
            deleteLater();
        }
        // The window still gets the event and paints itself.
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void afterFirstPaint(QWidget *window, std::function<void()> work)
{
    // The window owns the watch, so one never painted frees it unrun.
    new FirstPaintWatch(window, std::move(work));
}
