/*
 * Turns the command line into an AppOptions and composes the text for the options that only print
 * something. parse walks the arguments once and stops at the first error, leaving it in `error`
 * for the caller to report; what depends on the whole line is settled after the walk. info reads
 * nothing but the parsed flags.
 */
#include "app_options.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Takes the number after argument `i` and moves `i` onto it, so the loop in parse goes on behind
// it. A missing value leaves `ok` false and fails like an unreadable one: `error` is set and `i`
// stays.
double share(const QStringList& arguments, qsizetype& i, QString& error) {
    bool ok = false;
    const double value = i + 1 < arguments.size() ? arguments[i + 1].toDouble(&ok) : 0;
    if (!ok || value < 0.1 || value > 0.9) {
        error = QStringLiteral("--simulate-keyboard needs a share of the window's height "
                               "from 0.1 to 0.9");
        return 0;
    }
    ++i;
    return value;
}

} // namespace

AppOptions AppOptions::parse(const QStringList& arguments) {
    AppOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        auto value = [&](QString& target) {
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("%1 needs a folder").arg(argument);
                return;
            }
            target = QDir(arguments[++i]).absolutePath();
        };
        if (argument == u"--data")
            value(options.data_dir);
        else if (argument == u"--deployment")
            value(options.deployment_dir);
        else if (argument == u"--simulate-android")
            options.simulate_android = true;
        else if (argument == u"--simulate-keyboard")
            options.keyboard_share = share(arguments, i, options.error);
        else if (argument == u"--help" || argument == u"-h")
            options.help = true;
        else if (argument == u"--version")
            options.version = true;
        else
            options.error = QStringLiteral("unknown option: %1").arg(argument);
        if (!options.error.isEmpty())
            return options;
    }
    // Checked after the loop so that the two options may come in either order; a share of 0 means
    // none was given.
    if (options.keyboard_share > 0 && !options.simulate_android)
        options.error = QStringLiteral("--simulate-keyboard needs --simulate-android");
    // The default path is built from the application's and organization's names, so run_app sets
    // them before it calls parse.
    if (options.data_dir.isEmpty())
        options.data_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return options;
}

// Help wins when both flags are set.
QString AppOptions::info() const {
    if (help)
        return QStringLiteral(
            "Usage: zorvik [options]\n"
            "  --data DIR           keep the user's data in DIR\n"
            "  --deployment DIR     read platform/trust/ files from DIR/platform/trust/ first\n"
            "  --simulate-android   behave as the simulated Android phone\n"
            "  --simulate-keyboard SHARE\n"
            "                       with --simulate-android: an on-screen keyboard of that\n"
            "                       share of the window's height (0.1 to 0.9)\n"
            "  -h, --help           print these options and exit\n"
            "  --version            print the version and exit\n");
    if (version)
        return QStringLiteral("Zorvik " ZORVIK_VERSION "\n");
    return {};
}
