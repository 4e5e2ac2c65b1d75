// The program: the shell with the web client's files as its pages.
#include "ostrelle_web_assets.h"
#include "program.h"

int main() { ostrelle::run_program(ostrelle::serve_from(ostrelle::web_assets())); }
