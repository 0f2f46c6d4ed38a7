#pragma once

#include <QString>

class QWidget;

// The application's title: the main window's caption and the title of the
// error report.
QString applicationTitle();

// The message with a full stop appended when its last character sorts after
// the full stop, as every error report shows it.
QString errorReportText(const QString &message);

// The modal error box: error icon, OK, the application title.
void showErrorReport(QWidget *parent, const QString &message);
