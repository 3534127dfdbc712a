#pragma once

// `status`: every figure of a node at work that could be read, each part that
// could not be read marked with its reason, for one node or several in order.

#include "commands.h"

#include <vector>

namespace ovrin::ctl {

// One node: its figures as a JSON object ("node", the figures, "errors" by
// part) and as text; the exit status says which service failed, if any.
void runStatus(Session *session, const CommandInput &input, Finish finish);

// Several nodes at once, reported in the order given: a JSON object with the
// list "nodes", and one text section per node. The exit status is the worst
// of theirs: 1 when any node service failed, else 3 when a console call failed.
void runStatusOfNodes(const std::vector<Session *> &sessions, const CommandInput &input, Finish finish);

} // namespace ovrin::ctl
