#include "windows/drillpane.h"

#include <QFontMetrics>

// The style's hint rounds the fractional height of a line of text up, a
// pixel more than the font's own line height; its width, with the margin
// that keeps the text off the pane's edge, stays.
QSize DrillLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(QFontMetrics(option.font).height());
    return size;
}
