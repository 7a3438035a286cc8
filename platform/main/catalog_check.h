#pragma once

#include "main/flow.h"

#include <QCoroTask>

// The controller's check of the signed catalog: one at a time, a user's
// request answered by the check that is running, and on Android up to three
// automatic retries per run after 4, 15 and 60 s.
class CatalogCheck : public Flow {
    Q_OBJECT
public:
    explicit CatalogCheck(Controller& main);

    // "检查更新" asks with `manual` true.
    QCoro::Task<> load_catalog(bool manual = false);

    bool checking_catalog = false;
    bool manual_check_pending = false;
    int startup_retries = 0;
    bool catalog_checked = false;

private:
    void retry_after(qint64 delay_ms);
    bool shows_catalog() const;
};
