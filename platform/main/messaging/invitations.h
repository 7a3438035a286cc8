#pragma once

#include "main/flow.h"

// Game invitations sent and shown inside chats.
class Invitations : public Flow {
    Q_OBJECT
public:
    explicit Invitations(Main& main);
};
