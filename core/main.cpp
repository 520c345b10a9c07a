/*
 * Program entry point: passes the command line to RunVant and returns its result.
 */
#include "core/Vant.h"

int main(int argc, char** argv) { return RunVant(argc, argv); }
