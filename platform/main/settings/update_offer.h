#pragma once

#include "main/flow.h"

// The offer of a newer platform build, its download and installation.
class UpdateOffer : public Flow {
    Q_OBJECT
public:
    explicit UpdateOffer(Main& main);

    // Decides by itself whether to show the offer; `manual` when the user asked.
    virtual void offer_update(bool manual);
    virtual bool update_open() const { return false; }
    virtual void close_update(bool cancelled);
    // An open offer closes.
    bool back() override;
};
