/*
 * Serves the status pages. Each request works on the snapshot last handed to Publish and must
 * first pass refusal. It is then routed to a reserved page, a clear, a command, a station page or
 * the overview. Requests never touch a station: clears and commands are pushed into bounded queues
 * under mutex_, and the main tick drains them with TakeCommand and TakeClears. When a queue is
 * full, the answer is 503 with Retry-After.
 */
#include "web/WebStatus.h"

#include "base/Logging.h"
#include "web/StatusPages.h"

namespace {

// Sent on the answer to a clear or a command: after one second the browser loads "/", the
// overview, without the query.
const QString kRefresh = QStringLiteral("<META HTTP-EQUIV=\"REFRESH\" content=\"1; URL=/\">");

// The credentials the settings ask for; with neither set every request is let in.
bool allowed(const WebSnapshot& snap, const HttpRequest& request) {
    // With a password set, a request needs Basic credentials and that password; a set user name
    // also requires that user. With HTTPPass "x" and no HTTPUser, any user name with password "x"
    // passes.
    bool ok = true;
    if (!snap.HTTPPass.isEmpty())
        ok = request.hasBasicAuth && request.password == snap.HTTPPass;
    if (!snap.HTTPUser.isEmpty())
        ok = ok && request.hasBasicAuth && request.user == snap.HTTPUser;
    return ok;
}

std::optional<HttpCommand::Code> commandCode(const QByteArray& word) {
    if (word == "Run")
        return HttpCommand::Run;
    if (word == "Stop")
        return HttpCommand::Stop;
    if (word == "Record")
        return HttpCommand::Record;
    if (word == "StopRec")
        return HttpCommand::StopRec;
    return std::nullopt;
}

// "Stop for Jazz from 10.0.0.7, user op", for the log.
QString requestText(const HttpRequest& r, const QString& name) {
    QString text = QString::fromLatin1(r.query) + QStringLiteral(" for \"") + name +
                   QStringLiteral("\" from ") + r.client.toString();
    if (r.hasBasicAuth)
        text += QStringLiteral(", user ") + r.user;
    return text;
}

// The station a reserved path "/-/channel/<number>" names, or none.
const StationSnapshot* stationByNumber(const WebSnapshot& snap, const QByteArray& rawPath) {
    // The one is the array's terminating zero, so `number` is what follows "/-/channel/". It is
    // cut before the prefix is tested; the test below rejects other paths anyway.
    const QByteArray number = rawPath.mid(qsizetype(sizeof kStationByNumber - 1));
    bool ok = false;
    const int n = number.toInt(&ok);
    // The round trip accepts only the plain spelling: "/-/channel/7" names station 7, while "07"
    // or "+7" fail because QByteArray::number(7) is "7".
    if (!rawPath.startsWith(kStationByNumber) || !ok || number != QByteArray::number(n))
        return nullptr;
    // Matched on the station's Number, not its position; Number is a quint8, so n above 255
    // matches nothing.
    for (const StationSnapshot& st : snap.Stations)
        if (st.Number == n)
            return &st;
    return nullptr;
}

HttpResponse busy() {
    HttpResponse r =
        TextResponse(503, "busy: " + QByteArray::number(qsizetype(WebStatus::kQueueBound)) +
                              " requests wait already; try again in a few seconds");
    r.headers.emplace_back("Retry-After", "10");
    return r;
}

} // namespace

void WebStatus::Publish(std::shared_ptr<const WebSnapshot> snapshot) {
    // Only the pointer changes under the lock; a request that already took the older snapshot
    // keeps it alive until it is done.
    const std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
}

std::shared_ptr<const WebSnapshot> WebStatus::Latest() const {
    const std::lock_guard lock(mutex_);
    return snapshot_;
}

std::optional<HttpResponse> WebStatus::refusal(const WebSnapshot& snap,
                                               const HttpRequest& request) {
    // The host check applies only while no login is set, and a request without a Host header skips
    // it.
    const bool login = !snap.HTTPUser.isEmpty() || !snap.HTTPPass.isEmpty();
    if (!login && !request.host.isEmpty() && !hosts_.Accepts(request.host, snap.HTTPHosts))
        return TextResponse(421, "This page answers only to this machine's own names and "
                                 "addresses. To reach it by another name, add the name to "
                                 "HTTPHosts in the settings, or set HTTPUser and HTTPPass.");
    const LoginGuard::Clock::time_point now = LoginGuard::Clock::now();
    // Checked before the credentials, so a held-back client gets 429 even with the right login;
    // `wait` is also sent as Retry-After.
    if (const int wait = logins_.HeldBack(request.client, now); wait > 0) {
        HttpResponse r = TextResponse(429, "too many failed logins: try again in a minute");
        r.headers.emplace_back("Retry-After", QByteArray::number(wait));
        return r;
    }
    if (!allowed(snap, request)) {
        // Only requests that sent credentials count as failed logins; a first request without any
        // just gets the 401 challenge.
        if (request.hasBasicAuth)
            logins_.Failed(request.client, now);
        return HttpResponse{401, "text/html", "unauthorized", "Tidewell", {}};
    }
    // A plain page view stops here; the method and origin checks apply only to requests with a
    // query.
    if (request.query.isEmpty())
        return std::nullopt;
    // A clear or a command changes something.
    if (request.method != HttpRequest::Method::Get) {
        HttpResponse r = TextResponse(405, "commands and clears only with GET");
        r.headers.emplace_back("Allow", "GET");
        return r;
    }
    if (FromAnotherSite(request)) {
        qCWarning(lcWeb).noquote() << QStringLiteral("web: refused ") +
                                          requestText(request, request.path.mid(1)) +
                                          QStringLiteral(": sent by a page of another site");
        return TextResponse(403, "refused: this request was sent by a page of another site; "
                                 "use the links of the status page");
    }
    return std::nullopt;
}

HttpResponse WebStatus::Handle(const HttpRequest& request) {
    const std::shared_ptr<const WebSnapshot> snap = Latest();
    // Before the first Publish there is nothing to show.
    if (!snap)
        return TextResponse(503, "starting");
    if (std::optional<HttpResponse> refused = refusal(*snap, request))
        return *refused;
    if (std::optional<HttpResponse> own = routes_.Handle(request, *snap))
        return *own;
    // "/" gives an empty name, which is the overview; "/Jazz" gives "Jazz".
    QString name = request.path.startsWith(u'/') ? request.path.mid(1) : request.path;
    // A reserved path the routes did not answer must be a number link; an unknown number is 404
    // rather than a station page named after the path.
    if (request.rawPath.startsWith(ReservedRoutes::kPrefix)) {
        const StationSnapshot* st = stationByNumber(*snap, request.rawPath);
        if (!st)
            return TextResponse(404, "not found");
        name = st->Name;
    }
    QStringList page = PageStart(versionText_);
    bool accepted = true;
    // Any query other than "Clear" is taken as a command; an unknown word is sorted out in
    // HTTP_RunStopRecord.
    if (request.query == "Clear")
        accepted = ClearStationInfo(*snap, name, request, page);
    else if (!request.query.isEmpty())
        accepted = HTTP_RunStopRecord(*snap, name, request, page);
    else if (!name.isEmpty())
        GetStationInfo(*snap, name, page);
    else
        GetUnionInfo(*snap, page);
    // Only a full queue gives false; the page built so far is dropped for the busy answer.
    if (!accepted)
        return busy();
    return PageResponse(page);
}

// False when the queue is full: nothing is cleared.
bool WebStatus::ClearStationInfo(const WebSnapshot& snap, const QString& name,
                                 const HttpRequest& request, QStringList& page) {
    // With clears disabled the answer is the bare page start: nothing is queued or logged.
    if (!snap.HTTPEnableClear)
        return true;
    {
        const std::lock_guard lock(mutex_);
        if (clears_.Push(name) == RequestQueue<QString>::Outcome::Full)
            return false;
    }
    qCInfo(lcWeb).noquote() << QStringLiteral("web: ") + requestText(request, name);
    page << kRefresh
         << (name.isEmpty()
                 ? QStringLiteral("<p align=\"center\"><font size=\"+1\">Clear</font></p>")
                 : QStringLiteral("<p align=\"center\"><font size=\"+1\">Clear for ") +
                       HtmlEscape(name) + QStringLiteral("</font></p>"));
    AddBackLink(page);
    return true;
}

// False when the queue is full: nothing is queued.
bool WebStatus::HTTP_RunStopRecord(const WebSnapshot& snap, const QString& name,
                                   const HttpRequest& request, QStringList& page) {
    page << kRefresh;
    // HTTPEnableClear gates commands too; the page then holds only the refresh.
    if (!snap.HTTPEnableClear)
        return true;
    const auto station = std::find_if(snap.Stations.begin(), snap.Stations.end(),
                                      [&](const StationSnapshot& s) { return s.Name == name; });
    const std::optional<HttpCommand::Code> code = commandCode(request.query);
    // An unknown station name or command word still gets the refresh page, but nothing is queued
    // or logged.
    if (station == snap.Stations.end() || !code)
        return true;
    {
        // The same command already waiting runs once.
        const std::lock_guard lock(mutex_);
        // Index is the station's position in snap.Stations, which is in index order: the third
        // station gives Index 2.
        if (HttpCommandQueue.Push({quint16(station - snap.Stations.begin()), *code}) ==
            RequestQueue<HttpCommand>::Outcome::Full)
            return false;
    }
    qCInfo(lcWeb).noquote() << QStringLiteral("web: ") + requestText(request, name);
    // The query is one of the four words commandCode accepted, so it goes out unescaped.
    page << QStringLiteral("<p align=\"center\"><font size=\"+1\">") +
                QString::fromLatin1(request.query) + QStringLiteral(" for ") + HtmlEscape(name) +
                QStringLiteral(" executed</font></p>");
    AddBackLink(page);
    return true;
}

std::optional<HttpCommand> WebStatus::TakeCommand() {
    const std::lock_guard lock(mutex_);
    // One command per call, oldest first.
    return HttpCommandQueue.TakeFirst();
}

QStringList WebStatus::TakeClears() {
    const std::lock_guard lock(mutex_);
    // TakeAll empties the queue, so each clear reaches the main tick once.
    const std::vector<QString> all = clears_.TakeAll();
    return QStringList(all.begin(), all.end());
}

void WebStatus::Tick() {
    logins_.Tick(LoginGuard::Clock::now());
}
