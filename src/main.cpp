// The program: the shell with the web client's files as its pages.
#include "program.h"
#include "ostrelle_web_assets.h"

int main() { ostrelle::run_program(ostrelle::serve_from(ostrelle::web_assets())); }
