/*
 * Unpacks the XML parts of a ZIP held in memory. The end record, searched for from the back of the
 * file, leads to the central directory, whose entries give each part's name, method, sizes and
 * local header position. Stored parts are copied and deflated ones go through zlib into a bounded
 * sink, while a running total holds the parts together to one limit. A failed check throws, so the
 * caller gets the full set of XML parts or none.
 */
#include "services/import/excel_archive.h"

#include "domain/pos_exception.h"
#include "services/import/bounded_excel_sink.h"
#include "services/import/import_read_error.h"

#include <QtEndian>
#include <zlib.h>

namespace norvan {

namespace {

constexpr qint64 kEndRecordBytes = 22;
// The record ends with a comment whose length is a 16-bit field, so it can start up to 22 + 65535
// = 65557 bytes before the end of the file.
constexpr qint64 kEndRecordWindow = kEndRecordBytes + 65535;
constexpr qint64 kCentralEntryBytes = 46;
constexpr qint64 kLocalHeaderBytes = 30;
// Beyond what the declared size reserved.
constexpr qsizetype kInflateRoom = 64 * 1024;

[[noreturn]] void damaged() {
    throw PosException(QStringLiteral("Fichero comprimido dañado."));
}

[[noreturn]] void tooLarge() {
    throw PosException(QStringLiteral("Excel descomprimido demasiado grande. Divide la carta."));
}

// Little-endian reads at offsets the caller has checked.
class Bytes {
public:
    explicit Bytes(const QByteArray& bytes) : m_bytes(bytes) {}

    qint64 size() const { return m_bytes.size(); }
    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(m_bytes.constData() + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(m_bytes.constData() + at); }
    bool signatureAt(qint64 at, char kind, char number) const {
        const char* p = m_bytes.constData() + at;
        return p[0] == 'P' && p[1] == 'K' && p[2] == kind && p[3] == number;
    }
    QByteArrayView view(qint64 at, qint64 size) const { return QByteArrayView(m_bytes).sliced(at, size); }

private:
    // Held by reference: the array must outlive this object and the views it hands out.
    const QByteArray& m_bytes;
};

struct InflateStream {
    z_stream stream{};
    InflateStream() {
        // Negative window bits select raw deflate, the form ZIP uses, without zlib's header and
        // checksum.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw ImportReadError("inflate could not start");
    }
    ~InflateStream() { inflateEnd(&stream); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
};

// Raw deflate into the sink's room, which stops an oversized part early: an honest part fills
// what its declared size reserved in one call, and zlib copies its window once.
QByteArray inflateRaw(QByteArrayView data, qsizetype declaredSize, qsizetype limit) {
    InflateStream inflater;
    z_stream& z = inflater.stream;
    BoundedExcelSink sink(limit);
    sink.reserve(std::min(declaredSize, limit));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    while (true) {
        qsizetype room = kInflateRoom;
        z.next_out = reinterpret_cast<Bytef*>(sink.room(room));
        z.avail_out = uInt(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible, as when the input ran out just as
        // the previous room filled up.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            throw ImportReadError("corrupt deflate data in a workbook part");
        sink.keep(room - qsizetype(z.avail_out));
        // Room left over means the input is used up, even without an end marker; the caller's size
        // comparison then refuses a part that came out short.
        if (status == Z_STREAM_END || z.avail_out != 0)
            return sink.take();
    }
}

} // namespace

QHash<QString, QByteArray> ExcelArchive::unzip(const QByteArray& file) {
    const Bytes bytes(file);
    const qint64 size = bytes.size();
    qint64 end = -1;
    // A file under 22 bytes gives a negative start, skips the loop and is refused. Starting 22
    // bytes before the end also keeps the reads at end + 10 and end + 16 within the file.
    for (qint64 at = size - kEndRecordBytes; at >= std::max<qint64>(0, size - kEndRecordWindow); --at) {
        if (bytes.signatureAt(at, 0x05, 0x06)) {
            end = at;
            break;
        }
    }
    if (end < 0)
        damaged();
    const qint64 entryCount = bytes.u16(end + 10);
    if (entryCount > kMaxEntries)
        throw PosException(QStringLiteral("Excel contiene demasiados ficheros."));

    QHash<QString, QByteArray> entries;
    qint64 total = 0;
    // The 32-bit fields are widened to 64 bits, so the sums checked against the file size cannot
    // wrap.
    qint64 at = bytes.u32(end + 16);
    for (qint64 index = 0; index < entryCount; ++index) {
        if (at + kCentralEntryBytes > size || !bytes.signatureAt(at, 0x01, 0x02))
            damaged();
        const quint16 method = bytes.u16(at + 10);
        const qint64 compressedSize = bytes.u32(at + 20);
        const qint64 declaredSize = bytes.u32(at + 24);
        const qint64 nameLength = bytes.u16(at + 28);
        const qint64 next = at + kCentralEntryBytes + nameLength + bytes.u16(at + 30) + bytes.u16(at + 32);
        const qint64 localHeader = bytes.u32(at + 42);
        if (next > size)
            damaged();
        const QString name = QString::fromUtf8(bytes.view(at + kCentralEntryBytes, nameLength));
        // Moved on before the name filter, so that a skipped entry still leads to the next one;
        // its size does not count towards the total.
        at = next;
        if (!name.endsWith(u".xml") && !name.endsWith(u".rels"))
            continue;
        if (declaredSize > kMaxEntryBytes || total + declaredSize > kMaxTotalBytes)
            tooLarge();
        if (localHeader + kLocalHeaderBytes > size || !bytes.signatureAt(localHeader, 0x03, 0x04))
            damaged();
        // The local header has its own name and extra lengths, which may differ from the
        // directory's. With a 19-byte name and no extra field the data starts 30 + 19 = 49 bytes
        // after it.
        const qint64 dataStart =
            localHeader + kLocalHeaderBytes + bytes.u16(localHeader + 26) + bytes.u16(localHeader + 28);
        if (dataStart + compressedSize > size)
            damaged();
        const QByteArrayView data = bytes.view(dataStart, compressedSize);
        QByteArray content;
        if (method == 0) {
            if (compressedSize != declaredSize)
                damaged();
            content = data.toByteArray();
        } else if (method == 8) {
            // After 30 MiB of parts only 10 of the 40 MiB remain, which then replaces the 16 MiB
            // limit for one entry.
            content =
                inflateRaw(data, declaredSize, std::min(kMaxEntryBytes, qsizetype(kMaxTotalBytes - total)));
        } else {
            throw PosException(QStringLiteral("Compresión de Excel no compatible."));
        }
        if (content.size() != declaredSize)
            damaged();
        total += content.size();
        // A repeated name replaces the earlier content, though both count towards the total.
        entries.insert(name, std::move(content));
    }
    return entries;
}

} // namespace norvan
