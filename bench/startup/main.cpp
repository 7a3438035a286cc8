// Cold start: from exec to the first painted sign-in view of the real zorvik
// executable, against a one-label Qt Widgets window of the same size that
// this benchmark builds itself (the same executable run with --bare-window).
// Offscreen first, then under xvfb-run; the two programs take turns in every
// round; medians and their ratio. The target is 1.5x.
//   bench_startup [rounds] [--app PATH] [--before PATH] [--also NAME=PATH]...
//                 [--offscreen-only | --xcb-only]
//                 [--label TEXT]
// --before PATH (or --also NAME=PATH, repeatable) adds other builds of zorvik
// to every round, for a before and after measured side by side.
// The app runs with a fresh user data folder (so it opens on sign-in) and a
// deployment whose endpoint is a closed loopback port, so nothing outside
// this machine is asked; ZORVIK_EXIT_AFTER_FIRST_PAINT=1 makes it print
// "first paint" once its window is painted and quit.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int CHILD_LIMIT_MS = 20'000;
const char* const LINE = "first paint\n";

class FirstPaintExit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                std::fputs(LINE, stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

int bare_window(int argc, char** argv, const QString& text) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zorvik"));
    window.setCentralWidget(new QLabel(text));
    window.resize(1000, 760);
    FirstPaintExit first_paint;
    window.installEventFilter(&first_paint);
    window.show();
    return app.exec();
}

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A loopback port that nothing listens on (it was free a moment ago).
int closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 9;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env;
};

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Milliseconds from spawning `program` to reading its "first paint" line.
std::optional<double> time_to_first_paint(Program program) {
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = pointers(program.argv);
    std::vector<char*> env = pointers(program.env);
    pid_t pid = 0;
    const double start = now_ms();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::optional<double> elapsed;
    std::string seen;
    while (spawned == 0 && seen.find(LINE) == std::string::npos) {
        pollfd wait{out[0], POLLIN, 0};
        const int left = int(CHILD_LIMIT_MS - (now_ms() - start));
        if (left <= 0 || poll(&wait, 1, left) <= 0)
            break;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, size_t(n));
        if (seen.find(LINE) != std::string::npos)
            elapsed = now_ms() - start;
    }
    close(out[0]);
    if (spawned == 0) {
        if (!elapsed)
            kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    if (!elapsed)
        std::fprintf(stderr, "%s: no first paint\n", program.name.c_str());
    return elapsed;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::vector<std::string> environment_with(const std::string& platform) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
            entry.rfind("ZORVIK_EXIT_AFTER_FIRST_PAINT=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=" + platform);
    env.push_back("ZORVIK_EXIT_AFTER_FIRST_PAINT=1");
    return env;
}

// Each round starts every program once, in an order that rotates from round
// to round; medians per program, each against the bare window.
void compare(const std::string& platform, int rounds, const std::vector<Program>& programs) {
    const size_t count = programs.size();
    std::vector<std::vector<double>> times(count);
    for (const Program& program : programs)
        time_to_first_paint(program); // brings the files into the page cache
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::optional<double>> took(count);
        for (size_t k = 0; k < count; ++k) {
            const size_t which = (size_t(round) + k) % count;
            took[which] = time_to_first_paint(programs[which]);
        }
        if (std::any_of(took.begin(), took.end(), [](auto& t) { return !t; }))
            continue;
        for (size_t k = 0; k < count; ++k)
            times[k].push_back(*took[k]);
    }
    if (times[0].empty()) {
        std::printf("%-10s no complete round\n", platform.c_str());
        return;
    }
    const double bare = median(times[0]);
    std::printf("%-10s bare window %6.1f ms  (%zu rounds)\n", platform.c_str(), bare,
                times[0].size());
    for (size_t k = 1; k < count; ++k)
        std::printf("%-10s %-12s %6.1f ms   ratio %.2f (target <= 1.5)\n", platform.c_str(),
                    programs[k].name.c_str(), median(times[k]), median(times[k]) / bare);
    std::fflush(stdout);
}

int rerun_under_xvfb(char* self, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xvfb-run", "-a",        "-s", "-screen 0 1280x1024x24",
                                     self,       "--xcb-only"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args = pointers(argv);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xvfb-run", nullptr, nullptr, args.data(), environ) != 0) {
        std::printf("xcb        skipped: xvfb-run not found\n");
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    QString label = QStringLiteral("Zorvik");
    int rounds = 15;
    std::string app_path = ZORVIK_APP;
    std::vector<std::pair<std::string, std::string>> others; // name, path
    bool offscreen = true, xcb = true, bare = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bare-window")
            bare = true;
        else if (a == "--label" && i + 1 < argc)
            label = QString::fromUtf8(argv[++i]);
        else if (a == "--app" && i + 1 < argc)
            app_path = argv[++i];
        else if (a == "--before" && i + 1 < argc)
            others.emplace_back("before", argv[++i]);
        else if (a == "--also" && i + 1 < argc) {
            const std::string named = argv[++i];
            const size_t eq = named.find('=');
            others.emplace_back(named.substr(0, eq),
                                eq == std::string::npos ? named : named.substr(eq + 1));
        } else if (a == "--offscreen-only")
            xcb = false;
        else if (a == "--xcb-only")
            offscreen = false;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    if (bare)
        return bare_window(argc, argv, label);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        std::strncpy(self, argv[0], sizeof self - 1);

    // Arguments are handed on to the run under xvfb-run as they came.
    std::vector<std::string> handed;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--offscreen-only") != 0)
            handed.push_back(argv[i]);

    QTemporaryDir dir;
    const QString trust = dir.filePath(QStringLiteral("deployment/platform/trust"));
    QDir().mkpath(trust);
    QFile endpoint(trust + QStringLiteral("/endpoint.txt"));
    if (!endpoint.open(QIODevice::WriteOnly))
        return 1;
    endpoint.write("https://127.0.0.1:" + QByteArray::number(closed_port()) + "\n");
    endpoint.close();

    auto app_for = [&](const std::string& platform, const std::string& path,
                       const std::string& name) {
        return Program{name,
                       {path, "--data", dir.filePath(QStringLiteral("data")).toStdString(),
                        "--deployment", dir.filePath(QStringLiteral("deployment")).toStdString()},
                       environment_with(platform)};
    };
    auto bare_for = [&](const std::string& platform) {
        return Program{"bare window",
                       {self, "--bare-window", "--label", label.toStdString()},
                       environment_with(platform)};
    };
    auto programs_for = [&](const std::string& platform) {
        std::vector<Program> programs = {bare_for(platform), app_for(platform, app_path, "zorvik")};
        for (const auto& [name, path] : others)
            programs.push_back(app_for(platform, path, name));
        return programs;
    };
    if (offscreen)
        compare("offscreen", rounds, programs_for("offscreen"));
    if (!xcb)
        return 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return rerun_under_xvfb(self, handed);
    compare("xcb", rounds, programs_for("xcb"));
    return 0;
}
