// The program with the benchmark page as its assets.
#include "program.h"
#include "shell_bench_assets.h"

int main() { ostrelle::run_program(ostrelle::serve_from(ostrelle::shell_bench_assets())); }
