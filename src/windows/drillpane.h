#pragma once

#include <QStyledItemDelegate>

// Sizes the drill pane's rows as a list box does: each exactly one line of
// its font high (Courier New 12 pt gives 18 pixels at 96 dpi).
class DrillLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
