/*
 * Puts prepared replies behind the host wrapper and checks how call translates them: a map is
 * returned, an empty success becomes nullopt, and the other replies throw.
 */
#include "app/self_test_host_channels.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Ignores channel, method and arguments. The test changes the public reply between calls while the
// wrapper stays the same.
class OneReplyChannels : public HostChannels {
public:
    ChannelReply reply;
    ChannelReply call(const QString&, const QString&, const QVariant&) override { return reply; }
};

} // namespace

TEST(SelfTestHostChannels, MapsPassNothingIsNoneAndEverythingElseFails) {
    OneReplyChannels channels;
    SelfTestHostChannels host(channels);
    const QString window = QString::fromLatin1(terminalWindowChannel);

    channels.reply = ChannelReply::success(QVariantMap{{QStringLiteral("alive"), true}});
    EXPECT_EQ(host.call(window, QStringLiteral("getState")), (QVariantMap{{QStringLiteral("alive"), true}}));
    channels.reply = ChannelReply::success();
    EXPECT_EQ(host.call(window, QStringLiteral("redraw")), std::nullopt);

    // The last reply is a success, yet it carries a string, which is neither a map nor nothing, so
    // it throws too.
    for (const ChannelReply& failing :
         {ChannelReply::notImplemented(),
          ChannelReply::error(QStringLiteral("window"), QStringLiteral("Sin ventana.")),
          ChannelReply::success(QStringLiteral("texto"))}) {
        channels.reply = failing;
        EXPECT_THROW(host.call(window, QStringLiteral("getState")), HostChannelError);
    }
}
