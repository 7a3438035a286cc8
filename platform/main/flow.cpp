#include "flow.h"

#include "main/main.h"

Flow::Flow(Main& main) : QObject(&main), main_(main) {}
