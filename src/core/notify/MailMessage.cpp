#include "notify/MailMessage.h"

#include "lang/Charset.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

constexpr int kFoldedLine = 78;  // RFC 5322: a header line should be no longer
constexpr int kEncodedLine = 76; // RFC 2047: a line that holds encoded words is no longer

// A header value on one line: a name or subject can never start a header of its own.
QString oneLine(const QString& text) {
    QString t = text;
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    return t;
}

bool plainAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return !text.contains(QLatin1String("=?"));
}

// Text in the charset; a character the charset lacks becomes "?".
QByteArray inCharset(const QString& text, const QByteArray& charset) {
    QByteArray bytes;
    if (Charset::Encode(text, charset.constData(), &bytes))
        return bytes;
    for (const QChar c : text) {
        QByteArray one;
        bytes += Charset::Encode(QString(c), charset.constData(), &one) ? one : QByteArray("?");
    }
    return bytes;
}

QByteArray rfc2822Date(const QDateTime& t) {
    const int offset = t.offsetFromUtc() / 60;
    return QLocale::c().toString(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
           QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                             std::abs(offset) % 60)
               .toLatin1();
}

QByteArray wrapped(const QByteArray& base64) {
    QByteArray out;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        out += base64.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

QStringList SplitAddresses(const QString& list) {
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList addresses;
    for (const QString& a : oneLine(list).split(separators))
        if (!a.trimmed().isEmpty())
            addresses << a.trimmed();
    return addresses;
}

QByteArray AngleAddress(const QString& address) {
    QString clean;
    for (const QChar c : address)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    return '<' + clean.trimmed().toUtf8() + '>';
}

namespace {

// Plain ASCII folded before its blanks; empty when a word is too long for a line.
QByteArray foldedAscii(const QByteArray& text, int used) {
    QByteArray out;
    qsizetype length = used;
    for (qsizetype i = 0, end = 0; i < text.size(); i = end) {
        // The blanks before a word, and the word.
        while (end < text.size() && text[end] == ' ')
            ++end;
        while (end < text.size() && text[end] != ' ')
            ++end;
        const QByteArrayView piece(text.constData() + i, end - i);
        if (length + piece.size() > kFoldedLine && piece.startsWith(' ')) {
            out += "\r\n";
            length = 0;
        }
        if (length + piece.size() > kFoldedLine)
            return {};
        out += piece;
        length += piece.size();
    }
    return out;
}

// Whole characters per word, so that no word splits a multi-byte character.
QByteArray encodedWords(const QString& text, const QByteArray& charset, int used) {
    const QByteArray prefix = "=?" + charset + "?B?";
    const auto wordLength = [&](qsizetype bytes) {
        return prefix.size() + (bytes + 2) / 3 * 4 + 2;
    };
    QByteArrayList words;
    QByteArray chunk;
    qsizetype room = kEncodedLine - used; // on the first line; later lines start with a blank
    for (const char32_t c : text.toUcs4()) {
        const QByteArray bytes = inCharset(QString::fromUcs4(&c, 1), charset);
        if (!chunk.isEmpty() && wordLength(chunk.size() + bytes.size()) > room) {
            words << prefix + chunk.toBase64() + "?=";
            chunk.clear();
            room = kEncodedLine - 1;
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words << prefix + chunk.toBase64() + "?=";
    return words.join("\r\n ");
}

// Every line break as CR LF: a lone CR (as the silence notices hold) is one too.
QString crlfLines(const QStringList& lines) {
    QString text = lines.join(u'\n') + u'\n';
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    return text.replace(u'\n', QLatin1String("\r\n"));
}

} // namespace

QByteArray IdMessageInitializeISO(const QString& text, const QByteArray& charset, int used) {
    const QString line = oneLine(text);
    if (plainAscii(line)) {
        const QByteArray folded = foldedAscii(line.toLatin1(), used);
        if (!folded.isEmpty() || line.isEmpty())
            return folded;
    }
    return encodedWords(line, charset, used);
}

QByteArray ComposeMessage(const MailMessage& m, const QByteArray& charset) {
    QByteArrayList to;
    for (const QString& a : m.To)
        to << AngleAddress(a);
    QByteArray head;
    head += "From: " + IdMessageInitializeISO(m.FromName, charset, 6) + ' ' +
            AngleAddress(m.FromAddress) + "\r\n";
    head += "To: " + to.join(", ") + "\r\n";
    head += "Subject: " + IdMessageInitializeISO(m.Subject, charset, 9) + "\r\n";
    head += "Date: " + rfc2822Date(m.Date) + "\r\n";
    head += "Message-ID: <" + QByteArray::number(m.Date.toMSecsSinceEpoch()) + '.' +
            QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "@tidewell>\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: text/plain; charset=" + charset + "\r\n";
    head += "Content-Transfer-Encoding: base64\r\n\r\n";
    return head + wrapped(inCharset(crlfLines(m.Body), charset).toBase64());
}
