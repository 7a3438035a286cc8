#include "invitations.h"

Invitations::Invitations(Main& main) : Flow(main) {}
