/*
 * Forwards a self-test call to the host's channels and sorts the reply by status first, then by
 * the type of its value.
 */
#include "app/self_test_host_channels.h"

namespace norvan {

std::optional<QVariantMap> SelfTestHostChannels::call(const QString& channel, const QString& method) {
    const ChannelReply reply = m_channels.call(channel, method);
    const std::string name = QString(channel + QLatin1Char('.') + method).toStdString();
    if (reply.status == ChannelReply::Status::NotImplemented)
        throw HostChannelError(name + ": not implemented");
    if (!reply.isSuccess())
        throw HostChannelError(name + ": " + reply.errorCode.toStdString());
    // An empty QVariant is not a map either, so this test must precede the type check.
    if (reply.value.isNull())
        return std::nullopt;
    if (reply.value.typeId() != QMetaType::QVariantMap)
        throw HostChannelError(name + ": the answer is not a map");
    return reply.value.toMap();
}

} // namespace norvan
