#include <QCoreApplication>
#include <gmock/gmock.h>

#include <ctime>

int main(int argc, char** argv) {
    // Business dates and copy names are local: every run sees the same zone.
    qputenv("TZ", "Europe/Madrid");
    tzset();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
