#pragma once

#include "accounts.h"
#include "admin_channel.h"
#include "announcements.h"
#include "answer_store.h"
#include "api.h"
#include "chat.h"
#include "contacts.h"
#include "database.h"
#include "events.h"
#include "leaderboard.h"
#include "passwords.h"
#include "presence_board.h"
#include "profiles.h"
#include "push_relay.h"
#include "registration_limit.h"
#include "rooms.h"
#include "service_config.h"
#include "sessions.h"
#include "shared_answers.h"
#include "state.h"

#include <QObject>
#include <QSet>
#include <QSslServer>
#include <QTimer>

#include <memory>

class HttpConnection;
struct HttpRequest;

// The running service: HTTPS on loopback with the JSON actions, the catalog,
// portraits, packages, covers and installers, and the /events channel.
class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(ServiceConfig config, QObject* parent = nullptr);
    ~Server() override;

    // Opens the database and starts listening. Empty on success.
    QString start();
    quint16 port() const { return tls_.serverPort(); }

private:
    void accept_connections();
    // Makes room for one more connection when the limit is reached.
    void make_room();
    // Fits the connection limits into the process's descriptors.
    void fit_descriptors();
    void route(HttpConnection* connection, const HttpRequest& request);
    void upgrade(HttpConnection* connection, const HttpRequest& request);
    void serve_avatar(HttpConnection* connection, const HttpRequest& request);
    void serve_file(HttpConnection* connection, const HttpRequest& request, const QString& folder);
    void serve_catalog(HttpConnection* connection, const HttpRequest& request);
    // False when `request`'s account or address looked up too many room codes lately.
    bool admit_lookup(HttpConnection* connection, const HttpRequest& request);

    ServiceConfig config_;
    Database db_;
    Passwords passwords_;
    Sessions sessions_;
    Accounts accounts_;
    Profiles profiles_;
    Contacts contacts_;
    Chat chat_;
    Announcements announcements_;
    Leaderboard leaderboard_;
    EventHub events_;
    PushRelay relay_;
    PresenceBoard presence_;
    Rooms rooms_;
    State state_;
    Api api_;
    RegistrationLimit registrations_;
    // The same allowance, for room codes looked up by one account and by one address.
    RegistrationLimit lookups_by_account_;
    RegistrationLimit lookups_by_address_;
    SharedAnswers shared_answers_;
    AnswerStore answers_;
    AdminChannel admin_;
    QSslServer tls_;
    QSet<HttpConnection*> connections_;
    QTimer cleanup_;
};
