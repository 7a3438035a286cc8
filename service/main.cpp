/*
 * Command line entry of the service: main() prepares Qt logging and libsodium, picks the command
 * by name and argument count, and hands over to one function or Admin call. Those report trouble
 * as a text, empty for success, which fail() prints. The exit code is 0 for success, 1 for a
 * failure and 2 for wrong usage; for `run` it is what the event loop returns.
 */
#include "admin.h"
#include "database.h"
#include "init.h"
#include "publisher.h"
#include "server.h"
#include "service_config.h"
#include "stop_signals.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <sodium.h>

namespace {

const char* USAGE = R"(usage:
  zorvik-service init DIR [--port N] [--postgres CONNINFO]
                                          make a new service folder (default port 28443);
                                          CONNINFO "host=H port=P dbname=D user=U
                                          password_file=F" keeps the data in PostgreSQL
  zorvik-service migrate DIR              bring the database's schema up to date
  zorvik-service run DIR                  serve HTTPS on loopback until SIGINT or SIGTERM
  zorvik-service publish DIR FILE...      publish game packages (.pck) and installers (.apk),
                                          each with its NAME.json metadata beside it
  zorvik-service grant-publisher DIR USER let USER publish announcements
  zorvik-service reset-password DIR USER  set USER's password (read from standard input)
)";

// Whether standard error is the journal's stream: systemd names it in
// JOURNAL_STREAM as "DEVICE:INODE".
bool logging_to_journal() {
    // The variable is inherited even when standard error has been redirected elsewhere, so its
    // presence alone proves nothing. The device and inode of the open stream have to match it.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    struct stat error_stream {};
    if (stream.isEmpty() || fstat(STDERR_FILENO, &error_stream) != 0)
        return false;
    return stream == QByteArray::number(quint64(error_stream.st_dev)) + ':' +
                         QByteArray::number(quint64(error_stream.st_ino));
}

// The journal stamps each line itself and reads its priority from a "<N>" prefix.
QString message_pattern() {
    // A warning "x" becomes "<4>x" here. Elsewhere the line carries its own time and type, as
    // nothing else would add them.
    if (logging_to_journal())
        return QStringLiteral("%{if-debug}<7>%{endif}%{if-info}<6>%{endif}%{if-warning}<4>%{endif}"
                              "%{if-critical}<3>%{endif}%{if-fatal}<2>%{endif}%{message}");
    return QStringLiteral("%{time yyyy-MM-dd hh:mm:ss} %{type} %{message}");
}

int fail(const QString& message) {
    // Written straight to standard error, past the Qt message pattern, so the journal's priority
    // prefix is added by hand.
    std::fprintf(stderr, "%szorvik-service: %s\n", logging_to_journal() ? "<3>" : "",
                 qPrintable(message));
    return 1;
}

int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

// Read from standard input, never from the command line, which other local users can see.
QString read_password() {
    // Piped input gets no prompt and no terminal settings are touched, so scripts can feed the
    // password in.
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    // The prompt goes to standard error, which keeps standard output for results. Echo is switched
    // off on a copy, so `saved` still holds the settings to go back to.
    if (terminal) {
        std::fputs("new password: ", stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    // Takes the first line without its line end; the rest of the input is ignored.
    const QString password = in.readLine();
    // Terminal settings outlive the process, so without this the shell would be left with echo
    // off. The line break is printed because the user's own Enter was not shown.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    return password;
}

int run(const QString& dir) {
    ServiceConfig config;
    if (QString error = config.load(dir); !error.isEmpty())
        return fail(error);
    // Declared before the server, so it is destroyed after it.
    StopSignals stop;
    Server server(config);
    if (QString error = server.start(); !error.isEmpty())
        return fail(error);
    QObject::connect(&stop, &StopSignals::stop_requested, qApp, &QCoreApplication::quit);
    // Flushed at once, because standard output that is not a terminal is buffered and the line
    // could stay unseen while the service runs.
    std::printf("zorvik-service listening on %s\n", qPrintable(config.endpoint()));
    std::fflush(stdout);
    // Blocks until stop_requested makes the application quit.
    const int code = QCoreApplication::exec();
    std::printf("zorvik-service stopped\n");
    return code;
}

int publish(const QString& dir, const QStringList& files) {
    ServiceConfig config;
    if (QString error = config.load(dir); !error.isEmpty())
        return fail(error);
    Database db;
    if (QString error = db.open(config.database_location()); !error.isEmpty())
        return fail(error);
    if (QString error = Publisher(config, db).publish(files); !error.isEmpty())
        return fail(error);
    std::printf("published %lld file(s); catalog.json signed\n", qint64(files.size()));
    return 0;
}

int init(const QStringList& args) {
    int port = 28443;
    QString postgres;
    // args[0] is the command and args[1] the folder, so options begin at 2 and go in pairs of name
    // and value. A name without a value is wrong usage, and a repeated option takes its last
    // value.
    for (qsizetype i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage();
        if (args[i] == u"--port") {
            bool ok = false;
            port = args[i + 1].toInt(&ok);
            // toInt clears ok for text such as "80a", which would otherwise pass on as 0.
            if (!ok || port < 1 || port > 65535)
                return fail(QStringLiteral("--port needs a TCP port number"));
        } else if (args[i] == u"--postgres") {
            postgres = args[i + 1];
            // Trimming serves the blank test alone; the text is handed on as typed.
            if (postgres.trimmed().isEmpty())
                return fail(QStringLiteral("--postgres needs a connection"));
        } else {
            return usage();
        }
    }
    if (args.size() < 2)
        return usage();
    // Reached once the whole command line has been accepted, so a mistyped option creates nothing.
    if (QString error = Init::run(args[1], port, postgres); !error.isEmpty())
        return fail(error);
    std::printf("initialised %s; start it with: zorvik-service run %s\n", qPrintable(args[1]),
                qPrintable(args[1]));
    return 0;
}

int migrate(const QString& dir) {
    ServiceConfig config;
    if (QString error = config.load(dir); !error.isEmpty())
        return fail(error);
    Database db;
    // There is no separate migration call: opening the database is the step that updates the
    // schema, and the version printed is the one after it.
    if (QString error = db.open(config.database_location()); !error.isEmpty())
        return fail(error);
    std::printf("the database is at schema version %d\n", db.schema_version());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvik-service"));
    // Set before the commands run, so their log lines already have the right form.
    qSetMessagePattern(message_pattern());
    // libsodium has to be initialised before its other functions are used. A repeated call returns
    // 1, which is no error, hence the test for below 0.
    if (sodium_init() < 0)
        return fail(QStringLiteral("libsodium cannot start"));

    QStringList args = QCoreApplication::arguments().mid(1);
    // A command needs at least a folder after it, which makes args[0] valid in each branch below.
    if (args.size() < 2)
        return usage();
    const QString command = args.first();
    args.removeFirst();
    // The command is put back in front because init() counts its positions from it. A known
    // command with the wrong number of arguments falls through to usage().
    if (command == u"init")
        return init(QStringList{command} + args);
    if (command == u"migrate" && args.size() == 1)
        return migrate(args[0]);
    if (command == u"run" && args.size() == 1)
        return run(args[0]);
    if (command == u"publish")
        return publish(args[0], args.mid(1));
    if (command == u"grant-publisher" && args.size() == 2) {
        if (QString error = Admin::grant_publisher(args[0], args[1]); !error.isEmpty())
            return fail(error);
        std::printf("%s may now publish announcements\n", qPrintable(args[1]));
        return 0;
    }
    if (command == u"reset-password" && args.size() == 2) {
        bool told = false;
        // The password is read before reset_password() starts, so the prompt appears even if the
        // folder or user then turns out to be wrong.
        if (QString error = Admin::reset_password(args[0], args[1], read_password(), told);
            !error.isEmpty())
            return fail(error);
        // The reset has succeeded either way; `told` just tells whether a running service was
        // notified.
        if (told)
            std::printf("the password of %s was reset; its sessions have ended\n",
                        qPrintable(args[1]));
        else
            std::printf("the password of %s was reset and its sessions have ended, but no running "
                        "service took the notice: apps that are open stay signed in until the "
                        "service next checks their sessions\n",
                        qPrintable(args[1]));
        return 0;
    }
    return usage();
}
