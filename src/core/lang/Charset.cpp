/*
 * Converts text between Qt strings and named legacy charsets through iconv. It also encodes for
 * HTML, writing a character as a numeric reference when the charset has no byte for it.
 * highBytesOf builds, and caches per charset name, the reverse map from characters to high bytes.
 * It builds it by decoding each byte 0x80 to 0xFF through Decode. LegacyCodePage picks the charset
 * for the current locale.
 */
#include "lang/Charset.h"

#include <QHash>
#include <QLocale>
#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Converts in a single iconv call into a buffer of four bytes per input byte plus 16. It returns
// false if the conversion cannot be opened or iconv reports an error.
bool convert(const QByteArray& in, const char* from, const char* to, QByteArray* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    std::vector<char> buffer(size_t(in.size()) * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return false;
    *out = QByteArray(buffer.data(), qsizetype(buffer.size() - dstLeft));
    return true;
}

// The bytes 0x80 to 0xFF of a single-byte charset by the character they stand for.
using HighBytes = QHash<char16_t, char>;

std::shared_ptr<const HighBytes> highBytesOf(const char* charset) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const HighBytes>> cache;
    // The mutex guards the cache; a table, once built, is handed out as a shared const pointer and
    // read without the lock.
    const std::lock_guard lock(mutex);
    // cache[charset] creates an empty slot on first use, so each charset's table is built once. A
    // charset that decodes nothing gets an empty table, but still only once.
    auto& table = cache[charset];
    if (!table) {
        auto bytes = std::make_shared<HighBytes>();
        for (int b = 0x80; b <= 0xFF; ++b) {
            QString text;
            // Bytes that fail to decode, or decode to more than one UTF-16 unit, get no entry and
            // are later written as references.
            if (Charset::Decode(QByteArray(1, char(b)), charset, &text) && text.size() == 1)
                bytes->insert(text[0].unicode(), char(b));
        }
        table = std::move(bytes);
    }
    return table;
}

} // namespace

QByteArray Charset::EncodeHtml(const QString& text, const char* charset) {
    const std::shared_ptr<const HighBytes> high = highBytesOf(charset);
    QByteArray out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // Characters above U+FFFF cannot be keys of a char16_t table, so they always become
        // references.
        const auto it = c < 0x10000 ? high->constFind(char16_t(c)) : high->constEnd();
        if (it != high->constEnd())
            out += it.value();
        else
            out += "&#" + QByteArray::number(quint32(c)) + ';';
    }
    return out;
}

bool Charset::Decode(const QByteArray& bytes, const char* charset, QString* text) {
    QByteArray utf8;
    if (!convert(bytes, charset, "UTF-8", &utf8))
        return false;
    *text = QString::fromUtf8(utf8);
    return true;
}

bool Charset::Encode(const QString& text, const char* charset, QByteArray* bytes) {
    return convert(text.toUtf8(), "UTF-8", charset, bytes);
}

bool Charset::IsValidUtf8(const QByteArray& bytes) {
    // The stateless decoder checks this byte array alone, with no carry-over from earlier calls.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

const char* Charset::LegacyCodePage() {
    // Languages listed here get WINDOWS-1251; every other language gets WINDOWS-1252.
    switch (QLocale().language()) {
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Serbian:
    case QLocale::Macedonian:
        return "WINDOWS-1251";
    default:
        return "WINDOWS-1252";
    }
}
