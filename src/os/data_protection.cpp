/*
 * Seals a user's bytes and opens them again, through the system service on Windows and with
 * AES-256-GCM elsewhere. On the second path protect creates the key file when there is none, and
 * both directions read it anew on each call, so no key stays in the object between calls. Sealed
 * bytes are laid out as nonce, ciphertext and tag, and protect and unprotect must agree on that
 * order. An existing key file is never overwritten, because whatever it sealed could no longer be
 * opened.
 */
#include "os/data_protection.h"

#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"

#ifdef _WIN32
#include "os/win32/data_protection_win.h"
#else
#include <QDir>
#include <QFile>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>

namespace norvan {

QString dataProtectionRefusal() {
    return platformSentence(PlatformSentence::identityUnreadable);
}

namespace {

// Takes no detail of the step that failed, so a missing key and a damaged input give the caller
// the same sentence.
[[noreturn]] void refuse() {
    throw PosException(dataProtectionRefusal());
}

#ifdef _WIN32

class WindowsProtection final : public DataProtection {
public:
    QByteArray protect(const QByteArray& plain) const override { return run(plain, true); }
    QByteArray unprotect(const QByteArray& sealed) const override { return run(sealed, false); }

private:
    static QByteArray run(const QByteArray& input, bool protecting) {
        std::string output;
        const bool done = protecting ? win32::protectForUser(input.constData(), input.size(), output)
                                     : win32::unprotectForUser(input.constData(), input.size(), output);
        if (!done)
            refuse();
        return QByteArray(output.data(), static_cast<qsizetype>(output.size()));
    }
};

#else

// 256 bits, as AES-256 takes. readKey refuses a file of any other size, so a change here makes
// existing key files unreadable.
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

using Key = std::array<unsigned char, kKeyBytes>;

// Closes a descriptor however the scope ends.
struct Descriptor {
    // Negative means nothing was opened, which is also what a failed open returns; the destructor
    // then has nothing to close.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Only a regular file of this user, closed to everybody else, of exactly the key's length, and
// never through a link: anything else could be a key somebody planted or can read.
bool readKey(const QByteArray& path, Key& key) {
    // The checks below go through this descriptor and not the path, so they describe the very file
    // that is read.
    Descriptor file{::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0)
        return false;
    struct stat info {};
    // Any permission bit for group or others refuses the key: 0600 & 077 is 0 and passes, 0640 &
    // 077 is 040 and does not.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0 || info.st_size != kKeyBytes)
        return false;
    ssize_t total = 0;
    // A read may return less than was asked, so the loop goes on from total: after 20 of the 32
    // bytes it asks for the last 12. A file that ends early is a failure.
    while (total < kKeyBytes) {
        const ssize_t got = ::read(file.fd, key.data() + total, static_cast<size_t>(kKeyBytes - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        total += got;
    }
    return true;
}

// A new key goes in under its final name only whole: written to a temporary file, flushed, then
// linked, which never replaces a key that another writer put there first.
void makeKey(const QString& folder, const QByteArray& path) {
    Key fresh{};
    if (RAND_bytes(fresh.data(), kKeyBytes) != 1)
        refuse();
    // In the same folder as the key, because a hard link cannot cross file systems; the random
    // name keeps two writers apart.
    const QByteArray temporary =
        QFile::encodeName(QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".tmp"));
    {
        Descriptor file{
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (file.fd < 0)
            refuse();
        const bool written = ::write(file.fd, fresh.data(), kKeyBytes) == kKeyBytes && ::fsync(file.fd) == 0;
        OPENSSL_cleanse(fresh.data(), fresh.size());
        if (!written) {
            ::unlink(temporary.constData());
            refuse();
        }
    }
    const int linked = ::link(temporary.constData(), path.constData());
    // Saved here because the unlink below may overwrite errno.
    const int linkError = errno;
    ::unlink(temporary.constData());
    // EEXIST means another writer's key came first: this one is dropped and protect goes on with
    // the other.
    if (linked != 0 && linkError != EEXIST)
        refuse();
}

class KeyFileProtection final : public DataProtection {
public:
    explicit KeyFileProtection(QString folder)
        : m_folder(std::move(folder)), m_keyPath(QFile::encodeName(userDataProtectionKeyFile(m_folder))) {}

    QByteArray protect(const QByteArray& plain) const override {
        Key key{};
        if (!readKey(m_keyPath, key)) {
            // A key is made only when the path is truly absent. A file that exists but failed
            // readKey, or a path that cannot be checked, ends in a refusal.
            if (::access(m_keyPath.constData(), F_OK) == 0 || errno != ENOENT)
                refuse();
            makeKey(m_folder, m_keyPath);
            // Read back from the file, since the key under the final name may be another writer's.
            if (!readKey(m_keyPath, key))
                refuse();
        }
        // 100 plain bytes give 12 + 100 + 16 = 128: nonce at 0, ciphertext at 12, tag at 112.
        QByteArray sealed(kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
        auto* out = reinterpret_cast<unsigned char*>(sealed.data());
        // GCM must not see the same nonce twice under one key, so each call draws a random one and
        // stores it in front for unprotect.
        const bool done =
            RAND_bytes(out, kNonceBytes) == 1 &&
            crypt(true, key, out, reinterpret_cast<const unsigned char*>(plain.constData()),
                  static_cast<int>(plain.size()), out + kNonceBytes, out + kNonceBytes + plain.size());
        OPENSSL_cleanse(key.data(), key.size());
        if (!done)
            refuse();
        return sealed;
    }

    QByteArray unprotect(const QByteArray& sealed) const override {
        // An empty plain text seals to 28 bytes; anything shorter would make length negative
        // below.
        if (sealed.size() < kNonceBytes + kTagBytes)
            refuse();
        Key key{};
        if (!readKey(m_keyPath, key))
            refuse();
        const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
        const qsizetype length = sealed.size() - kNonceBytes - kTagBytes;
        QByteArray plain(length, Qt::Uninitialized);
        auto tag = std::array<unsigned char, kTagBytes>{};
        std::copy_n(in + kNonceBytes + length, kTagBytes, tag.begin());
        const bool done = crypt(false, key, in, in + kNonceBytes, static_cast<int>(length),
                                reinterpret_cast<unsigned char*>(plain.data()), tag.data());
        OPENSSL_cleanse(key.data(), key.size());
        // Decryption writes its output before the tag is checked, so after a failure the buffer
        // may hold unverified bytes; they are wiped, not returned.
        if (!done) {
            OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
            refuse();
        }
        return plain;
    }

private:
    // AES-256-GCM over the input with the given nonce; encrypting fills the tag, decrypting checks it.
    static bool crypt(bool encrypting, const Key& key, const unsigned char* nonce, const unsigned char* input,
                      int length, unsigned char* output, unsigned char* tag) {
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                EVP_CIPHER_CTX_free);
        if (!context)
            return false;
        int written = 0;
        if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce,
                              encrypting ? 1 : 0) != 1)
            return false;
        if (length > 0 && EVP_CipherUpdate(context.get(), output, &written, input, length) != 1)
            return false;
        // The expected tag has to be set before the final step, which compares it. When
        // encrypting, the tag exists only after that step.
        if (!encrypting && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1)
            return false;
        if (EVP_CipherFinal_ex(context.get(), output + written, &written) != 1)
            return false;
        return !encrypting || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    }

    // Must stay declared before m_keyPath, whose initializer reads it after the constructor's
    // argument has been moved away.
    QString m_folder;
    QByteArray m_keyPath;
};

#endif

} // namespace

QString userDataProtectionKeyFile(const QString& folder) {
#ifdef _WIN32
    Q_UNUSED(folder);
    return {};
#else
    return QDir(folder).filePath(QStringLiteral("clave.bin"));
#endif
}

std::shared_ptr<const DataProtection> userDataProtection(const QString& folder) {
#ifdef _WIN32
    Q_UNUSED(folder);
    return std::make_shared<WindowsProtection>();
#else
    return std::make_shared<KeyFileProtection>(folder);
#endif
}

} // namespace norvan
