// `tallowbrook kept check|rebuild [--owner ID]`: the kept figures of the configured database
// compared with their definitions, or rebuilt from them.
#pragma once

namespace cmd {

// Runs the command (argv[1] is "kept"); returns the exit status: 0 when every figure equals its
// definition (check) or was rebuilt (rebuild), 1 when a figure differs or the database fails, 2
// on a usage error.
int KeptCommand(int argc, char** argv);

}  // namespace cmd
