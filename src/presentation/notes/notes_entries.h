#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class MainContext;
class NotesPageHost;

// "Notas": the notes page over the main screen, at most one at a time; the banner waits while it
// shows.
QCoro::Task<void> openServiceNotes(MainContext& context, NotesPageHost& inbox);

} // namespace norvan
