#include "app_options.h"

#include <QDir>
#include <QStandardPaths>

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
        else if (argument == u"--help" || argument == u"-h")
            options.help = true;
        else if (argument == u"--version")
            options.version = true;
        else
            options.error = QStringLiteral("unknown option: %1").arg(argument);
        if (!options.error.isEmpty())
            return options;
    }
    if (options.data_dir.isEmpty())
        options.data_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return options;
}

QString AppOptions::info() const {
    if (help)
        return QStringLiteral(
            "Usage: zorvik [options]\n"
            "  --data DIR           keep the user's data in DIR\n"
            "  --deployment DIR     read platform/trust/ files from DIR/platform/trust/ first\n"
            "  --simulate-android   behave as the simulated Android phone\n"
            "  -h, --help           print these options and exit\n"
            "  --version            print the version and exit\n");
    if (version)
        return QStringLiteral("Zorvik " ZORVIK_VERSION "\n");
    return {};
}
