/*
 * Hands the arguments to run and returns its exit status.
 */
#include "tool/run.h"

#include <cstddef>
#include <cstdio>

int main(int argc, char** argv)
{
    return pelcrop::run({argv, static_cast<std::size_t>(argc)}, stderr);
}
