#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

namespace norvan {

// A channel call that failed: no host, a method it does not implement, its refusal, or an answer
// that is not a map.
class HostChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    const char* typeName() const noexcept { return "HostChannelError"; }
};

// The host program as the self-test sees it: one method of one channel, answered with a map, or
// none when the method answers nothing. A failed call throws HostChannelError.
class SelfTestHost {
public:
    virtual ~SelfTestHost() = default;
    virtual std::optional<QVariantMap> call(const QString& channel, const QString& method) = 0;
};

} // namespace norvan
