#pragma once

#include "app/host_channels.h"
#include "services/self_test/self_test_host.h"

namespace norvan {

// The self-test's view of the host's two channels: a map, nothing, or a HostChannelError for a
// refusal, a method the host does not implement and an answer of any other kind.
class SelfTestHostChannels : public SelfTestHost {
public:
    explicit SelfTestHostChannels(HostChannels& channels) : m_channels(channels) {}
    std::optional<QVariantMap> call(const QString& channel, const QString& method) override;

private:
    HostChannels& m_channels;
};

} // namespace norvan
