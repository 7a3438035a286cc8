#pragma once

#include "main/flow.h"

#include <QJsonObject>
#include <QString>

// The profile page and the leaderboard, which is loaded a page at a time.
class ProfileScreens : public Flow {
    Q_OBJECT
public:
    explicit ProfileScreens(Main& main);

    // Loads the leaderboard page that starts at `offset`.
    virtual void load_rankings(int offset);
    // The leaderboard shown is loaded again from where it stands.
    void reload_rankings() { load_rankings(state_.rank_offset); }
    void signed_out() override;

    struct State {
        int rank_offset = 0;
        QJsonObject rank_data;
        QString rank_error;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }
    // Counts leaderboard requests; an answer whose number moved on is dropped.
    int rank_request() const { return rank_request_; }

    static constexpr int RANK_PAGE_SIZE = 30;

private:
    State state_;
    int rank_request_ = 0;
};
