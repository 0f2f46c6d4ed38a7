/*
 * Hands the command line to runVergas and returns its exit code.
 */
#include "vergas_e.h"

int main(int argc, char **argv)
{
    return runVergas(argc, argv);
}
