#include "web/RequestOrigin.h"

#include <QHostInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The host of a Host header, lower case, without port, brackets or a final dot; empty
// when it is no host name or address at all.
QString hostName(const QByteArray& host) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._:\\[\\]-]+$"));
    const QString text = QString::fromLatin1(host);
    if (!plain.match(text).hasMatch())
        return {};
    QString name = QUrl(QStringLiteral("http://") + text).host();
    if (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

// Host and port a URL points to, the port filled in from the scheme.
std::pair<QString, int> place(const QUrl& url) {
    const int standard = url.scheme() == QLatin1String("https") ? 443 : 80;
    return {url.host(), url.port(standard)};
}

} // namespace

HostCheck::HostCheck() {
    const QString name = QHostInfo::localHostName().toLower();
    const QString domain = QHostInfo::localDomainName().toLower();
    ownNames_ << QStringLiteral("localhost");
    if (!name.isEmpty())
        ownNames_ << name << name + QStringLiteral(".local");
    if (!name.isEmpty() && !domain.isEmpty())
        ownNames_ << name + u'.' + domain;
}

bool HostCheck::Accepts(const QByteArray& host, const QString& listed) const {
    const QString name = hostName(host);
    if (name.isEmpty())
        return false;
    if (!QHostAddress(name).isNull() || ownNames_.contains(name) ||
        name.endsWith(QLatin1String(".localhost")))
        return true;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (QString entry : listed.toLower().split(separators, Qt::SkipEmptyParts)) {
        if (entry.endsWith(u'.'))
            entry.chop(1);
        if (entry == name)
            return true;
    }
    return false;
}

bool FromAnotherSite(const HttpRequest& request) {
    const QByteArray site = request.fetchSite.toLower();
    if (site == "cross-site" || site == "same-site")
        return true;
    if (!site.isEmpty())
        return false; // "same-origin", or "none" for an address typed or bookmarked
    const QByteArray& sender = request.origin.isEmpty() ? request.referer : request.origin;
    if (sender.isEmpty())
        return false;
    const QUrl from(QString::fromLatin1(sender));
    const QUrl to(QStringLiteral("http://") + QString::fromLatin1(request.host));
    return !from.isValid() || from.host().isEmpty() || request.host.isEmpty() ||
           place(from) != place(to);
}
