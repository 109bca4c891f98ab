/*
 * The program entry hands its arguments to CliMain and exits with its status.
 */
#include "cli/cli.h"

int main(int argc, char* argv[]) { return numloto::CliMain(argc, argv); }
