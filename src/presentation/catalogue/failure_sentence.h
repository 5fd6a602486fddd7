#pragma once

#include <QString>
#include <exception>

namespace norvan {

// What a catalogue screen shows for a failure: a refusal's own sentence, another failure's text,
// or `otherwise` for anything that carries no text.
QString failureSentence(std::exception_ptr failure, const QString& otherwise);

} // namespace norvan
