#pragma once

#include <QIcon>

// The program's icon for its windows, from the pictures in the resources:
// every size a task bar may ask for, up to one scaled twice, for scaling a
// small picture up would blur it.
QIcon programIcon();
