/*
 * Passes the command line on and returns the result as exit code.
 */
#include "host/kzhost/kzhost.h"

int main(int a_argc, char** a_argv) {
    return qzhost::runKzhost(a_argc, a_argv);
}
