#pragma once

#include <QCoroTask>

#include <functional>

class Main;
class Packages;

// The controller's check of the signed catalog: one at a time, a user's
// request answered by the check that is running, and on Android up to three
// automatic retries per run after 4, 15 and 60 s.
class CatalogCheck {
public:
    using OfferUpdate = std::function<void(bool manual)>;

    CatalogCheck(Main& main, Packages& packs, OfferUpdate offer_update);

    QCoro::Task<> load_catalog(bool manual = false);

private:
    QCoro::Task<> retry_after(qint64 delay_ms);
    bool shows_catalog() const;

    Main& main_;
    Packages& packs_;
    OfferUpdate offer_update_;
};
