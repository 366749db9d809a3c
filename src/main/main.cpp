/*
 * Hands the command line to `run_process` and exits with its answer.
 */
#include "main/entry.h"
#include "platform/environment.h"

int main(int argc, char** argv) {
  return corvane::run_process(corvane::platform::program_arguments(argc, argv));
}
