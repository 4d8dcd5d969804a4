// orva_run VERB ARGS...: starts the runner program that holds VERB in place of this process (same
// arguments, same process id, so signals and exit status are the runner's). The verbs that need Qt
// are in orva_run_qt; orva_run_plain has the others and starts without Qt's libraries, which the
// comparisons would otherwise load thousands of times. This program itself links nothing and is
// not instrumented: it costs a millisecond where a sanitized start costs a fifth of a second.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bench/RunQtVerbs.h"

int main(int argc, char** argv) {
  // orva_run_qt knows every verb, so it also gives the usage.
  static char plain[] = ORVA_RUN_PLAIN_PATH;
  static char qt[] = ORVA_RUN_QT_PATH;
  char* program = (argc < 2 || orva::run::IsQtVerb(argv[1])) ? qt : plain;
  // argv[0] stays: Qt names the application after it (the creator of tree images, for one).
  ::execv(program, argv);
  std::fprintf(stderr, "orva_run: cannot start %s: %s\n", program, std::strerror(errno));
  return 1;
}
