#pragma once

#include "web/HttpServer.h"

#include <QStringList>

// Whether a request's Host names this machine: an IP address, "localhost", the machine's
// own names, or a name the operator listed (HTTPHosts, for a reverse proxy). A page that
// reached the server through another name may be a foreign site that pointed its own name
// here (DNS rebinding). The machine's names are learnt once, when it is made.
class HostCheck {
public:
    HostCheck();
    // `listed`: names separated by commas, semicolons or blanks.
    bool Accepts(const QByteArray& host, const QString& listed) const;

private:
    QStringList ownNames_;
};

// Whether the browser says the request comes from a page of another site: Sec-Fetch-Site
// "cross-site" or "same-site", or, where a browser does not send that, an Origin or
// Referer whose host and port are not the ones the request was sent to. Requests typed
// by hand, from bookmarks and from scripts carry none of these and pass.
bool FromAnotherSite(const HttpRequest& request);
