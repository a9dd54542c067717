// kzhost: a host of the plug-in on the command line. It loads the plug-in, initialises it against
// a machine and shows what the host's user would see.
#pragma once

namespace qzhost {

// Exit codes: 0 done, 1 a host call failed or was refused, 2 bad command line.
int runKzhost(int a_argc, char** a_argv);

} // namespace qzhost
