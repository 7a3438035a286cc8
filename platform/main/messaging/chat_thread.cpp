#include "chat_thread.h"

#include "core/os.h"
#include "core/sha256.h"
#include "main/main.h"
#include "main/views.h"
#include "network/network.h"

#include <QFile>
#include <QTimer>

ChatThread::ChatThread(Main& main) : Flow(main) {
    if (QFile::exists(path()))
        drafts.load(path());
    draft_timer = new QTimer(this);
    draft_timer->setSingleShot(true);
    draft_timer->setInterval(400);
    connect(draft_timer, &QTimer::timeout, this, &ChatThread::flush_drafts);
    Os& os = *main_.env.os;
    connect(&os, &Os::paused, this, &ChatThread::flush_if_due);
    connect(&os, &Os::exiting, this, &ChatThread::flush_if_due);
}

QString ChatThread::path() const {
    return main_.data_path(QStringLiteral("drafts.cfg"));
}

void ChatThread::load_chat() {}

void ChatThread::flush_drafts() {
    draft_timer->stop();
    drafts.save(path());
}

void ChatThread::flush_if_due() {
    if (draft_timer->isActive())
        flush_drafts();
}

QString ChatThread::draft_group() const {
    return Sha256::of(main_.net->endpoint.toUtf8()) + u'_' +
           QString::number(main_.me().value(QStringLiteral("id")).toInteger(0));
}

void ChatThread::restore_place(const QJsonObject& place) {
    const QString page = place.value(u"page"_qs).toString();
    if (page == Views::CHAT || page == Views::CHAT_SETTINGS)
        state_.chat_draft = drafts.get_string(draft_group(), QString::number(main_.peer));
}
