#include "join_flow.h"

#include "main/main.h"

#include <QFile>

namespace {

const QString JOIN = QStringLiteral("join");

} // namespace

JoinFlow::JoinFlow(Main& main) : Flow(main) {
    if (QFile::exists(path()))
        pending.load(path());
}

QString JoinFlow::path() const {
    return main_.data_path(QStringLiteral("pending.cfg"));
}

void JoinFlow::resume_join() {}

void JoinFlow::forget_join() {
    pending.erase_section(JOIN);
    pending.save(path());
}

void JoinFlow::resume_or_forget() {
    if (!pending.has_section(JOIN) || resume_busy)
        return;
    const qint64 owner = pending.get_int(JOIN, QStringLiteral("owner"), -1);
    if (owner == main_.me().value(QStringLiteral("id")).toInteger(-2) && main_.room().isEmpty())
        resume_join();
    else
        forget_join();
}

void JoinFlow::signed_out() {
    pending.clear();
    pending.save(path());
}
