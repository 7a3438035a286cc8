#include "catalog_check.h"

#include "core/clock.h"
#include "core/environment.h"
#include "core/os.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/settings/update_offer.h"
#include "main/views.h"
#include "packages/packages.h"
#include "ui/shell.h"

#include <QPointer>

namespace {

constexpr qint64 RETRY_DELAYS_MS[] = {4'000, 15'000, 60'000};
constexpr int MAX_RETRIES = 3;

} // namespace

CatalogCheck::CatalogCheck(Controller& main) : Flow(main) {}

bool CatalogCheck::shows_catalog() const {
    return main_.view() == Views::HOME || main_.view() == Views::SETTINGS;
}

QCoro::Task<> CatalogCheck::load_catalog(bool manual) {
    if (manual)
        manual_check_pending = true;
    if (checking_catalog)
        co_return;
    QPointer<CatalogCheck> alive = this;
    checking_catalog = true;
    const QString err = co_await main_.packs()->refresh();
    if (!alive)
        co_return;
    checking_catalog = false;
    const bool requested = manual_check_pending;
    manual_check_pending = false;
    if (shows_catalog())
        main_.render();

    const bool android = main_.env().os->name() == u"Android";
    if (err.isEmpty()) {
        catalog_checked = true;
        if (requested || android)
            main_.flows().update->offer_update(requested);
    } else if (requested) {
        ui_.tell(err);
    } else if (android && startup_retries < MAX_RETRIES) {
        const qint64 delay = RETRY_DELAYS_MS[startup_retries];
        ++startup_retries;
        retry_after(delay);
    } else if (shows_catalog()) {
        ui_.tell(err);
    }
}

// The retry runs on a timer of its own, so that a caller waiting for this
// check resumes as soon as the check itself is over, and nothing waits on
// it once the flow is gone.
void CatalogCheck::retry_after(qint64 delay_ms) {
    main_.env().clock->after(delay_ms, this, [this] {
        if (!catalog_checked)
            load_catalog();
    });
}
