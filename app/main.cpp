/*
 * Hands the command line to TorvexaMain and returns its result.
 */
#include "Startup.h"

int main(int argc, char** argv) { return TorvexaMain(argc, argv); }
