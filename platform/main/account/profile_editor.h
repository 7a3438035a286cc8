#pragma once

#include "main/flow.h"

#include <QJsonObject>

// The profile editor: the nickname and avatar being edited, the onboarding
// of a new account, and the crop view that an imported photo opens.
class ProfileEditor : public Flow {
    Q_OBJECT
public:
    explicit ProfileEditor(Main& main);

    // A step forward into the editor starts a new editing pass.
    void new_pass() { state_ = {}; }
    virtual bool crop_open() const { return false; }
    virtual void close_crop() {}
    // The back step of an open crop view: it closes.
    bool crop_back();
    // Leaving the onboarding editor asks whether to return to signing in.
    bool back() override;
    void signed_out() override { state_ = {}; }

    struct State {
        QJsonObject saved_edit;
        QJsonObject edit_composition;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

private:
    State state_;
};
