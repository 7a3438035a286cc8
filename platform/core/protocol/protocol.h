#pragma once

// Every action the app posts and the service answers: its name, its body and
// its answer.
#include "core/protocol/account.h"
#include "core/protocol/messaging.h"
#include "core/protocol/rooms.h"
