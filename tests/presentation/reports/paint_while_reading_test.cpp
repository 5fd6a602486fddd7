#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/worker_read.h"
#include "support/held_work.h"
#include "support/temp_database.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace norvan;
using namespace norvan::test;

namespace {

const QColor kPhoto(0x30, 0x80, 0xc0);

// A large photo drawn at the window's size: Qt 6.4 scales it smoothly in pieces on its global pool
// and waits for them.
class PhotoWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, m_photo.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

private:
    QImage m_photo = [] {
        QImage photo(2400, 1600, QImage::Format_RGB32);
        photo.fill(kPhoto);
        return photo;
    }();
};

} // namespace

// On a one-core till Qt's global pool has one thread: a database read held on its worker must not
// keep the window from painting.
TEST(PaintWhileReadingTest, TheWindowPaintsWhileADatabaseReadIsHeld) {
    TempDatabase temp;
    const auto made = PosStore::open(temp.path()); // a file to read
    GlobalPoolOfOne global;
    HeldWork read;
    QSemaphore reading;
    const auto stop = std::make_shared<std::atomic_bool>(false);
    QFuture<WorkerRead<qint64>> held =
        readOnDatabaseWorker<qint64>(temp.path(), stop, [&read, &reading](SQLite::Database& db) {
            reading.release();
            read.hold();
            return sql::integer(db, "SELECT 7").value_or(0);
        });
    reading.acquire();

    PhotoWindow window;
    window.resize(1024, 768);
    const QImage painted = window.grab().toImage();
    const bool waited = read.rescued();
    const bool stillReading = !held.isFinished();
    read.release();
    EXPECT_FALSE(waited);
    EXPECT_TRUE(stillReading);
    EXPECT_EQ(painted.pixelColor(painted.width() / 2, painted.height() / 2), kPhoto);
    held.waitForFinished();
    EXPECT_EQ(held.result().value, 7);
}
