/*
 * Hands control to run_program and returns its result as exit status.
 */
#include "run/entry.hpp"

int main() { return orm::run_program(); }
