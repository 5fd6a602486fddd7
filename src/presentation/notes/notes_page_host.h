#pragma once

#include <QObject>

namespace norvan {

class ServiceNotes;

// The terminal's notes inbox as the notes page reaches it (the main screen's NotesInbox).
class NotesPageHost : public QObject {
public:
    virtual ServiceNotes& serviceNotes() = 0;
    // The notes page lies over the screen: no banner meanwhile.
    virtual bool pageOpen() const = 0;
    virtual void setPageOpen(bool open) = 0;
};

} // namespace norvan
