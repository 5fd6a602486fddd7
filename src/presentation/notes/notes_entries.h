#pragma once

#include <QCoro/QCoroTask>

namespace norvan {

class MainContext;
class NotesInbox;

// "Notas": the notes page over the main screen, at most one at a time; the banner waits while it
// shows.
QCoro::Task<void> openServiceNotes(MainContext& context, NotesInbox& inbox);

} // namespace norvan
