#include "update_offer.h"

UpdateOffer::UpdateOffer(Main& main) : Flow(main) {}

void UpdateOffer::offer_update(bool manual) {
    Q_UNUSED(manual);
}

void UpdateOffer::close_update(bool cancelled) {
    Q_UNUSED(cancelled);
}

bool UpdateOffer::back() {
    if (!update_open())
        return false;
    close_update(true);
    return true;
}
