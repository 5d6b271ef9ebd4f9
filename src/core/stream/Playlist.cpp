/*
 * Tells whether a fetched body is HLS, a play list or media, and pulls the stream addresses out of
 * .pls and .m3u texts. KindOfBody tests the HLS markers first, then treats any body with control
 * bytes as media, and calls the rest a play list when its address, Content-Type or opening text
 * says so.
 */
#include "stream/Playlist.h"

#include <QMap>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <iterator>

bool IsPlaylistUrl(const QString& url) {
    // Only the path counts, lower-cased: a query such as "?x=.pls" does not.
    const QString path = QUrl(url.trimmed()).path().toLower();
    return path.endsWith(QLatin1String(".pls")) || path.endsWith(QLatin1String(".m3u"));
}

QStringList PlaylistEntries(const QByteArray& text, const QString& baseUrl) {
    const QUrl base(baseUrl);
    const QStringList lines =
        QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("[\r\n]+")));
    // A "[playlist]" anywhere makes the text .pls, and then only FileN= lines count.
    const bool pls = text.toLower().contains("[playlist]");
    static const QRegularExpression fileKey(QStringLiteral("^\\s*File(\\d+)\\s*=(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QMap<int, QString> numbered;
    QStringList plain;
    for (const QString& line : lines) {
        if (pls) {
            const QRegularExpressionMatch m = fileKey.match(line);
            if (m.hasMatch())
                numbered.insert(m.captured(1).toInt(), m.captured(2).trimmed());
        } else if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(u'#')) {
            plain << line.trimmed();
        }
    }
    QStringList entries;
    for (const QString& entry : pls ? QStringList(numbered.values()) : plain) {
        const QUrl url = base.resolved(QUrl(entry));
        // An entry that is no valid address (a bad host) would resolve to an empty text.
        if (!url.isValid() || url.host().isEmpty())
            continue;
        // Other schemes are dropped; a relative entry takes the play list's own scheme.
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            entries << url.toString();
    }
    return entries;
}

bool IsHlsPlaylist(const QByteArray& text) {
    const qsizetype start = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // The BOM is skipped for the #EXTM3U test only; an #EXT-X- tag must begin a line.
    return text.mid(start).trimmed().startsWith("#EXTM3U") && text.contains("\n#EXT-X-");
}

namespace {

QByteArray WithoutBom(const QByteArray& text) {
    return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

// Text, not audio: no control bytes besides tabs and line ends.
bool IsText(const QByteArray& bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 text counts as text.
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    });
}

bool IsPlaylistType(const QByteArray& contentType) {
    static const char* const kTypes[] = {
        "audio/x-scpls", "audio/scpls",           "application/pls+xml",          "audio/x-mpegurl",
        "audio/mpegurl", "application/x-mpegurl", "application/vnd.apple.mpegurl"};
    // Parameters are dropped: "audio/x-mpegurl; charset=utf-8" matches.
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [&](const char* t) { return type == t; });
}

bool LooksLikePlaylist(const QByteArray& start) {
    const QByteArray text = WithoutBom(start).trimmed().toLower();
    // A body that opens with a bare http or https address counts as an m3u.
    return text.startsWith("[playlist]") || text.startsWith("#extm3u") ||
           text.startsWith("http://") || text.startsWith("https://");
}

} // namespace

BodyKind KindOfBody(const QString& finalUrl, const QByteArray& contentType,
                    const QByteArray& start) {
    if (IsHlsPlaylist(start))
        return BodyKind::Hls;
    // Binary bytes make media even under a play-list name or type.
    if (!IsText(start))
        return BodyKind::Media;
    const bool named = IsPlaylistUrl(finalUrl) || IsPlaylistType(contentType);
    return named || LooksLikePlaylist(start) ? BodyKind::PlayList : BodyKind::Media;
}
