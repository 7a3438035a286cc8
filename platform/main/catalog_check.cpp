#include "catalog_check.h"

#include "core/clock.h"
#include "core/os.h"
#include "main/main.h"
#include "packages/packages.h"

#include <QPointer>

namespace {

constexpr qint64 RETRY_DELAYS_MS[] = {4'000, 15'000, 60'000};
constexpr int MAX_RETRIES = 3;

} // namespace

CatalogCheck::CatalogCheck(Main& main, Packages& packs, OfferUpdate offer_update)
    : main_(main), packs_(packs), offer_update_(std::move(offer_update)) {}

bool CatalogCheck::shows_catalog() const {
    return main_.view == u"home" || main_.view == u"settings";
}

QCoro::Task<> CatalogCheck::load_catalog(bool manual) {
    if (manual)
        main_.manual_check_pending = true;
    if (main_.checking_catalog)
        co_return;
    QPointer<Main> alive = &main_;
    main_.checking_catalog = true;
    const QString err = co_await packs_.refresh();
    if (!alive)
        co_return;
    main_.checking_catalog = false;
    const bool requested = main_.manual_check_pending;
    main_.manual_check_pending = false;
    if (shows_catalog())
        main_.render();

    const bool android = main_.env.os->name() == u"Android";
    if (err.isEmpty()) {
        main_.catalog_checked = true;
        if ((requested || android) && offer_update_)
            offer_update_(requested);
    } else if (requested) {
        main_.tell(err);
    } else if (android && main_.startup_retries < MAX_RETRIES) {
        const qint64 delay = RETRY_DELAYS_MS[main_.startup_retries];
        ++main_.startup_retries;
        retry_after(delay);
    } else if (shows_catalog()) {
        main_.tell(err);
    }
}

// The retry runs on its own timer, so that a caller waiting for this check
// resumes as soon as the check itself is over.
QCoro::Task<> CatalogCheck::retry_after(qint64 delay_ms) {
    QPointer<Main> alive = &main_;
    co_await main_.env.clock->sleep(delay_ms);
    if (alive && !main_.catalog_checked)
        co_await load_catalog();
}
