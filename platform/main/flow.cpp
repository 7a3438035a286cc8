/*
 * Makes a flow the controller's child and keeps its shell at hand.
 */
#include "flow.h"

#include "main/controller.h"

Flow::Flow(Controller& main) : QObject(&main), main_(main), ui_(main.shell()) {}
