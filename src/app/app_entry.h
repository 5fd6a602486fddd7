#pragma once

#include "app/host_channels.h"

#include <QStringList>

class QWidget;

namespace norvan {

// The application behind the host. The host owns QApplication and the top-level window; the
// application gets the command line without the program name (in order, unchanged), the host's
// channels and the window, and returns its content as a child of that window, which the host lays
// out and shows. Destroying the content stops the application and closes its store; the host does
// that before it lets go of the channels. nullptr: the application did not start, and the program
// ends with the status left in `exitStatus` (1 unless the application says otherwise).
NORVAN_APP_EXPORT QWidget* startApplication(const QStringList& arguments, HostChannels& channels,
                                            QWidget* hostWindow, int* exitStatus = nullptr);

} // namespace norvan
